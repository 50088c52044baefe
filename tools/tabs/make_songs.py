#!/usr/bin/python3
"""Writes the shipped tab songs (content/songs/*.json) from melodies written as note names.

A melody is a line of tokens: a note name with its octave ("E4"), or "r" for a rest, each
optionally followed by ":beats" (default 1). A one-beat note is a plain step (the song's default
step length); any other length is a step with its own time. Tab number n sounds tine n - 1 of a
model whose tines run up the C major scale from C4, so the melody must stay on white keys within
the model's range.

Run from the repository root: /usr/bin/python3 tools/tabs/make_songs.py
"""

import json
import pathlib

SCALE = ["C4", "D4", "E4", "F4", "G4", "A4", "B4", "C5", "D5", "E5", "F5", "G5", "A5", "B5",
         "C6", "D6", "E6"]

# file name, title, tines, beat length in seconds, beats per bar, melody
SONGS = [
    ("ode_to_joy", "Ode to Joy", 15, 0.4, 4,
     "E5 E5 F5 G5 G5 F5 E5 D5 C5 C5 D5 E5 E5:1.5 D5:0.5 D5:2 "
     "E5 E5 F5 G5 G5 F5 E5 D5 C5 C5 D5 E5 D5:1.5 C5:0.5 C5:2 "
     "D5 D5 E5 C5 D5 E5:0.5 F5:0.5 E5 C5 D5 E5:0.5 F5:0.5 E5 D5 C5 D5 G4:2 "
     "E5 E5 F5 G5 G5 F5 E5 D5 C5 C5 D5 E5 D5:1.5 C5:0.5 C5:2"),
    ("twinkle_twinkle", "Twinkle Twinkle Little Star", 11, 0.5, 4,
     "C4 C4 G4 G4 A4 A4 G4:2 F4 F4 E4 E4 D4 D4 C4:2 "
     "G4 G4 F4 F4 E4 E4 D4:2 G4 G4 F4 F4 E4 E4 D4:2 "
     "C4 C4 G4 G4 A4 A4 G4:2 F4 F4 E4 E4 D4 D4 C4:2"),
    ("frere_jacques", "Frère Jacques", 17, 0.5, 4,
     "C5 D5 E5 C5 C5 D5 E5 C5 E5 F5 G5:2 E5 F5 G5:2 "
     "G5:0.5 A5:0.5 G5:0.5 F5:0.5 E5 C5 G5:0.5 A5:0.5 G5:0.5 F5:0.5 E5 C5 "
     "C5 G4 C5:2 C5 G4 C5:2"),
    ("mary_had_a_little_lamb", "Mary Had a Little Lamb", 11, 0.5, 4,
     "E4 D4 C4 D4 E4 E4 E4:2 D4 D4 D4:2 E4 G4 G4:2 "
     "E4 D4 C4 D4 E4 E4 E4 E4 D4 D4 E4 D4 C4:4"),
    ("amazing_grace", "Amazing Grace", 17, 0.5, 3,
     "G4 C5:2 E5:0.5 C5:0.5 E5:2 D5 C5:2 A4 G4:2 G4 C5:2 E5:0.5 C5:0.5 E5:2 D5 G5:5 "
     "E5 G5:2 E5:0.5 C5:0.5 E5:2 D5 C5:2 A4 G4:2 G4 C5:2 E5:0.5 C5:0.5 E5:2 D5 C5:5"),
    ("jingle_bells", "Jingle Bells", 15, 0.4, 4,
     "E5 E5 E5:2 E5 E5 E5:2 E5 G5 C5:1.5 D5:0.5 E5:4 "
     "F5 F5 F5:1.5 F5:0.5 F5 E5 E5 E5:0.5 E5:0.5 E5 D5 D5 E5 D5:2 G5:2 "
     "E5 E5 E5:2 E5 E5 E5:2 E5 G5 C5:1.5 D5:0.5 E5:4 "
     "F5 F5 F5:1.5 F5:0.5 F5 E5 E5 E5:0.5 E5:0.5 G5 G5 F5 D5 C5:4"),
    ("brahms_lullaby", "Brahms' Lullaby", 11, 0.5, 3,
     "E4:0.5 E4:0.5 G4:2 E4:0.5 E4:0.5 G4:2 E4:0.5 G4:0.5 C5 B4:1.5 A4:0.5 A4 G4 "
     "D4:0.5 E4:0.5 F4 D4 D4:0.5 E4:0.5 F4:2 D4:0.5 F4:0.5 B4:0.5 A4:0.5 G4 B4 C5:2 "
     "C4:0.5 C4:0.5 C5:2 A4:0.5 F4:0.5 G4:2 E4:0.5 C4:0.5 F4 G4 A4 G4:2 "
     "C4:0.5 C4:0.5 C5:2 A4:0.5 F4:0.5 G4:2 E4:0.5 C4:0.5 F4 E4 D4 C4:3"),
    ("silent_night", "Silent Night", 11, 0.4, 6,
     "G4:1.5 A4:0.5 G4 E4:3 G4:1.5 A4:0.5 G4 E4:3 D5:2 D5 B4:3 C5:2 C5 G4:3 "
     "A4:2 A4 C5:1.5 B4:0.5 A4 G4:1.5 A4:0.5 G4 E4:3 "
     "A4:2 A4 C5:1.5 B4:0.5 A4 G4:1.5 A4:0.5 G4 E4:3 "
     "D5:2 D5 F5:1.5 D5:0.5 B4 C5:3 E5:3 C5 G4 E4 G4:1.5 F4:0.5 D4 C4:6"),
    ("scarborough_fair", "Scarborough Fair", 11, 0.5, 3,
     "D4:2 D4 A4:2 A4 E4:1.5 F4:0.5 E4 D4:3 r:2 A4 C5:2 D5 C5:2 A4 B4 G4 A4 A4:3 "
     "r:2 D5 D5:2 D5 C5:2 A4 A4 G4 F4 E4 C4:2 D4:2 A4 G4:2 F4 E4 D4 C4 D4:3"),
    ("auld_lang_syne", "Auld Lang Syne", 15, 0.5, 4,
     "G4 C5:1.5 C5:0.5 C5 E5 D5:1.5 C5:0.5 D5 E5 C5:1.5 C5:0.5 E5 G5 A5:3 "
     "A5 G5:1.5 E5:0.5 E5 C5 D5:1.5 C5:0.5 D5 E5 C5:1.5 A4:0.5 A4 G4 C5:3"),
    ("london_bridge", "London Bridge", 11, 0.5, 4,
     "G4:1.5 A4:0.5 G4 F4 E4 F4 G4:2 D4 E4 F4:2 E4 F4 G4:2 "
     "G4:1.5 A4:0.5 G4 F4 E4 F4 G4:2 D4:2 G4:2 E4 C4:3"),
]


def step(token, beat):
    name, _, beats = token.partition(":")
    length = float(beats) if beats else 1.0
    notes = [] if name == "r" else [SCALE.index(name) + 1]
    if notes and notes[0] > tines_of_current_song:
        raise SystemExit(f"{name} lies above the song's model")
    s = {"TabNumsInts": notes, "skip": False, "time": 0, "useTime": False}
    if length != 1.0:
        s["time"] = round(length * beat, 6)
        s["useTime"] = True
    return s, length


def main():
    global tines_of_current_song
    out = pathlib.Path(__file__).resolve().parents[2] / "content" / "songs"
    out.mkdir(parents=True, exist_ok=True)
    for file, title, tines, beat, bar, melody in SONGS:
        tines_of_current_song = tines
        steps, beats = [], 0.0
        for token in melody.split():
            s, length = step(token, beat)
            steps.append(s)
            beats += length
        fields = {
            "Name": title,
            "time": beat,
            "repeats": 1,
            "tempo": round(beat * 2, 6),
            "tabs": steps,
            "totalNotes": tines,
            "tactHits": bar,
            "totalTacts": int(-(-beats // bar)),
            "activeTact": 0,
            "activeStep": 0,
        }
        text = json.dumps({"type": "Tabs", "fields": fields}, indent=2, ensure_ascii=False)
        (out / f"{file}.json").write_text(text + "\n")


tines_of_current_song = 17

if __name__ == "__main__":
    main()
