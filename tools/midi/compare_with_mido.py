#!/usr/bin/python3
"""Checks `kalimba midi --json` against mido on MIDI files neither of us wrote by hand.

The files come from abc2midi (ABC tunes below: single-voice tunes give format 0, tunes with
several voices or accompaniment format 1) and from mido itself (format 0 files with every
channel, running status, system-exclusive and meta events, and one format 1 file). For each file
the events of both readers are put into one form and compared: kind, channel, parameters,
absolute tick, meta type byte and data, system-exclusive data.

Run with Debian's /usr/bin/python3, which sees python3-mido.

    compare_with_mido.py --kalimba build/default/bin/kalimba [--work DIR]
    compare_with_mido.py --write-only DIR     # just make the files (a fuzzing seed corpus)
"""

import argparse
import json
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile

import mido

TUNES = {
    # One voice, no accompaniment: abc2midi writes format 0.
    "reel_single": """X:1
T:Single voice reel
M:4/4
L:1/8
Q:1/4=132
K:G
|:GABc dedB|dedB dedB|c2ec B2dB|c2A2 A2BA:|
|:GABc d2e2|fgaf g2fe|dBAG FGAF|G2B2 G4:|
""",
    "waltz_ornaments": """X:2
T:Waltz with ties, triplets and dynamics
M:3/4
L:1/8
Q:3/8=60
K:Dm
%%MIDI program 46
!p!A2 d2 f2|(3efe d2 A2|!f!B3- B2 c|d6|
!mf!a2 g2 f2|e2 ^c2 A2|d3 e f2|d6|]
""",
    # Several voices, programs and a drum voice: format 1.
    "two_voices": """X:3
T:Two voices
M:4/4
L:1/8
Q:1/4=120
K:D
V:1
%%MIDI program 10
d2f2 a2f2|g2e2 c4|d2f2 a2f2|e2c2 d4|]
V:2
%%MIDI program 33
%%MIDI channel 5
D4 A,4|G,4 A,4|D4 A,4|A,4 D4|]
""",
    "chords_and_drums": """X:4
T:Accompaniment and drums
M:2/4
L:1/8
Q:1/4=100
K:C
%%MIDI gchord fzcz
%%MIDI drum dddd 36 38 42 42 100 90 70 70
%%MIDI drumon
"C"CE "G"GB|"F"[FAc]2 "C"[CEG]2|"Am"A,C EA|"G7"G,B, DF|"C"C4|]
""",
    "three_voices_meter_change": """X:5
T:Three voices with a meter change
M:6/8
L:1/8
Q:3/8=90
K:A
V:1
cde fed|c3 B3|[M:9/8] ABc def edc|A6 z3|]
V:2
A,3 E,3|A,3 E,3|[M:9/8] A,3 D3 E3|A,6 z3|]
V:3
%%MIDI program 73
z6|e3 d3|[M:9/8] c3 B3 A3|A6 z3|]
""",
}


def make_abc_files(out_dir):
    files = []
    for name, tune in TUNES.items():
        abc = out_dir / (name + ".abc")
        mid = out_dir / (name + ".mid")
        abc.write_text(tune)
        subprocess.run(["abc2midi", str(abc), "-o", str(mid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        files.append(mid)
    return files


def random_channel_message(rng, channel):
    kind = rng.choice(["note_on", "note_on", "note_off", "control_change", "program_change",
                       "aftertouch", "polytouch", "pitchwheel"])
    if kind in ("note_on", "note_off"):
        # Velocity 0 note-ons too: a note-on of velocity 0 must stay a note-on.
        return mido.Message(kind, channel=channel, note=rng.randrange(128),
                            velocity=rng.choice([0, rng.randrange(128)]))
    if kind == "control_change":
        return mido.Message(kind, channel=channel, control=rng.randrange(120),
                            value=rng.randrange(128))
    if kind == "program_change":
        return mido.Message(kind, channel=channel, program=rng.randrange(128))
    if kind == "aftertouch":
        return mido.Message(kind, channel=channel, value=rng.randrange(128))
    if kind == "polytouch":
        return mido.Message(kind, channel=channel, note=rng.randrange(128),
                            value=rng.randrange(128))
    return mido.Message(kind, channel=channel, pitch=rng.randrange(-8192, 8192))


def random_meta_or_sysex(rng):
    kind = rng.randrange(12)
    if kind == 0:
        return mido.Message("sysex", data=[rng.randrange(128) for _ in range(rng.randrange(0, 40))])
    if kind == 1:
        return mido.MetaMessage("text", text="text %d" % rng.randrange(1000))
    if kind == 2:
        return mido.MetaMessage("marker", text="marker")
    if kind == 3:
        return mido.MetaMessage("lyrics", text="la")
    if kind == 4:
        return mido.MetaMessage("set_tempo", tempo=rng.randrange(200000, 1500000))
    if kind == 5:
        return mido.MetaMessage("time_signature", numerator=rng.choice([2, 3, 4, 6, 7]),
                                denominator=rng.choice([2, 4, 8]))
    if kind == 6:
        return mido.MetaMessage("key_signature", key=rng.choice(["C", "G", "Eb", "F#m", "Bbm"]))
    if kind == 7:
        return mido.MetaMessage("cue_marker", text="cue")
    if kind == 8:
        return mido.MetaMessage("sequencer_specific", data=[rng.randrange(128) for _ in range(5)])
    if kind == 9:
        return mido.MetaMessage("channel_prefix", channel=rng.randrange(16))
    if kind == 10:
        return mido.MetaMessage("smpte_offset", frame_rate=25, hours=1, minutes=2, seconds=3,
                                frames=4, sub_frames=5)
    return mido.UnknownMetaMessage(type_byte=0x60, data=[1, 2, 3])


def make_mido_file(path, seed, events, file_type=0, tracks=1):
    rng = random.Random(seed)
    mid = mido.MidiFile(type=file_type, ticks_per_beat=rng.choice([96, 384, 480, 960]))
    for t in range(tracks):
        track = mido.MidiTrack()
        mid.tracks.append(track)
        track.append(mido.MetaMessage("track_name", name="track %d" % t, time=0))
        if t == 0:
            track.append(mido.MetaMessage("sequence_number", number=seed, time=0))
            track.append(mido.MetaMessage("copyright", text="none", time=0))
        channel = rng.randrange(16)
        for _ in range(events):
            # Long runs on one channel and kind give running status; the odd long delta needs
            # three or four bytes.
            if rng.random() < 0.15:
                channel = rng.randrange(16)
            delta = rng.choice([0, 0, 1, 5, 100, 200, 5000, 3000000]) if rng.random() < 0.5 else 0
            if rng.random() < 0.1:
                msg = random_meta_or_sysex(rng)
            elif rng.random() < 0.5 and track and not track[-1].is_meta and \
                    track[-1].type != "sysex":
                prev = track[-1]
                msg = prev.copy(time=0)
                if hasattr(msg, "velocity"):
                    msg = msg.copy(velocity=rng.randrange(128))
                elif hasattr(msg, "value"):
                    msg = msg.copy(value=rng.randrange(128))
            else:
                msg = random_channel_message(rng, channel)
            if msg.type == "unknown_meta":
                # mido's reader drops the delta time of a meta type it does not know.
                delta = 0
            msg.time = delta
            track.append(msg)
    mid.save(str(path))
    return path


def make_mido_files(out_dir):
    files = [make_mido_file(out_dir / ("mido_format0_%d.mid" % seed), seed, 3000)
             for seed in range(1, 5)]
    files.append(make_mido_file(out_dir / "mido_format1.mid", 9, 800, file_type=1, tracks=4))
    return files


def decode_vlq_prefixed(raw):
    """Splits meta bytes FF type length data into (type byte, data)."""
    i = 2
    length = 0
    while True:
        b = raw[i]
        i += 1
        length = (length << 7) | (b & 0x7F)
        if not b & 0x80:
            break
    data = bytes(raw[i:])
    assert len(data) == length
    return raw[1], data


def from_mido(path):
    """mido's events in our reader's model: format 0 split into sixteen channel tracks."""
    mid = mido.MidiFile(str(path))
    tracks = []
    for track in mid.tracks:
        events = []
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.is_meta:
                if msg.type == "end_of_track":
                    continue
                type_byte, data = decode_vlq_prefixed(msg.bytes())
                events.append((tick, "meta", type_byte, data.hex().upper()))
            elif msg.type == "sysex":
                events.append((tick, "sysex", 0xF0, bytes(msg.data).hex().upper()))
            else:
                events.append((tick, *channel_message(msg)))
        tracks.append(events)
    if mid.type == 0:
        split = [[] for _ in range(16)]
        for event in tracks[0]:
            split[event[2] if event[1] in NORMAL_TYPES else 0].append(event)
        tracks = split
    return mid.type, mid.ticks_per_beat, tracks


NORMAL_TYPES = {"NoteON", "NoteOFF", "NoteAftertouch", "Controller", "Program",
                "ChannelAftertouch", "PitchBend"}


def channel_message(msg):
    c = msg.channel
    if msg.type == "note_on":
        return ("NoteON", c, msg.note, msg.velocity)
    if msg.type == "note_off":
        return ("NoteOFF", c, msg.note, msg.velocity)
    if msg.type == "polytouch":
        return ("NoteAftertouch", c, msg.note, msg.value)
    if msg.type == "control_change":
        return ("Controller", c, msg.control, msg.value)
    if msg.type == "program_change":
        return ("Program", c, msg.program, 0)
    if msg.type == "aftertouch":
        return ("ChannelAftertouch", c, msg.value, 0)
    if msg.type == "pitchwheel":
        value = msg.pitch + 8192
        return ("PitchBend", c, value & 0x7F, value >> 7)
    raise ValueError("unexpected message %r" % msg)


def from_kalimba(kalimba, path):
    run = subprocess.run([kalimba, "midi", "--json", str(path)], capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (path, run.returncode, run.stderr.strip()))
    doc = json.loads(run.stdout)
    tracks = []
    for track in doc["tracks"]:
        events = []
        for e in track:
            if e["kind"] == "message":
                events.append((e["tick"], e["type"], e["channel"], e["parameter1"],
                               e["parameter2"]))
            elif e["kind"] == "meta":
                events.append((e["tick"], "meta", e["typeByte"], e["data"]))
            else:
                data = e["data"]
                # mido drops the closing F7 of a system-exclusive message.
                if e["status"] == 0xF0 and data.endswith("F7"):
                    data = data[:-2]
                events.append((e["tick"], "sysex", e["status"], data))
        tracks.append(events)
    return doc["format"], doc["division"], tracks


def compare(kalimba, path):
    ours = from_kalimba(kalimba, path)
    theirs = from_mido(path)
    if ours[:2] != theirs[:2]:
        return "format/division %r, mido %r" % (ours[:2], theirs[:2])
    if len(ours[2]) != len(theirs[2]):
        return "%d tracks, mido %d" % (len(ours[2]), len(theirs[2]))
    for t, (a, b) in enumerate(zip(ours[2], theirs[2])):
        for i, (x, y) in enumerate(zip(a, b)):
            if x != y:
                return "track %d event %d: %r, mido %r" % (t, i, x, y)
        if len(a) != len(b):
            return "track %d: %d events, mido %d" % (t, len(a), len(b))
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kalimba", help="the kalimba program")
    parser.add_argument("--work", help="folder for the files (default: a temporary one)")
    parser.add_argument("--write-only", metavar="DIR", help="only write the MIDI files to DIR")
    args = parser.parse_args()

    if args.write_only:
        out = pathlib.Path(args.write_only)
        out.mkdir(parents=True, exist_ok=True)
        files = make_abc_files(out) + make_mido_files(out)
        for f in out.glob("*.abc"):
            f.unlink()
        print("wrote %d MIDI files to %s" % (len(files), out))
        return 0
    if not args.kalimba:
        parser.error("--kalimba is required")

    work = pathlib.Path(args.work or tempfile.mkdtemp(prefix="kalimba_mido_"))
    work.mkdir(parents=True, exist_ok=True)
    try:
        files = make_abc_files(work) + make_mido_files(work)
        formats = {}
        failures = 0
        for f in files:
            problem = compare(args.kalimba, f)
            fmt = mido.MidiFile(str(f)).type
            formats[fmt] = formats.get(fmt, 0) + 1
            if problem:
                failures += 1
                print("MISMATCH %s: %s" % (f.name, problem))
            else:
                print("ok %s (format %d)" % (f.name, fmt))
        # The point is to cover both formats from both writers; fail if a tool changed that.
        if formats.get(0, 0) < 2 or formats.get(1, 0) < 2:
            print("expected files of both formats, got %r" % formats)
            failures += 1
        return 1 if failures else 0
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
