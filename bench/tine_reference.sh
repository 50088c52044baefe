#!/usr/bin/env bash
# Compares our C4 tine with a reference rendering of the same soundfont preset: pitch, spectral
# centroid over the first 300 ms and at 300-350 ms, and the time to fall 60 dB.
#   bench/tine_reference.sh [SOUNDFONT [PRESET [PROGRAM]]]
# The reference is rendered by the fluidsynth command line (reverb and chorus off, 48000 Hz, float,
# C4 held 4 s), used as a measuring instrument only; both it and the soundfont are optional
# Debian packages (fluidsynth, fluid-soundfont-gm) that nothing else here needs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
font=${1:-/usr/share/sounds/sf2/FluidR3_GM.sf2}
preset=${2:-Kalimba}
program=${3:-108}
clip=${TINE_CLIP:-$here/build/default/bin/tine_clip}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/c4.mid" "$program" <<'PY'
import sys, mido
mid = mido.MidiFile(ticks_per_beat=480)
track = mido.MidiTrack()
mid.tracks.append(track)
track.append(mido.MetaMessage('set_tempo', tempo=500000))  # 2 beats a second
track.append(mido.Message('program_change', program=int(sys.argv[2]), time=0))
track.append(mido.Message('note_on', note=60, velocity=100, time=0))
track.append(mido.Message('note_off', note=60, velocity=0, time=480 * 8))  # 4 s
mid.save(sys.argv[1])
PY
fluidsynth -n -i -q -R 0 -C 0 -r 48000 -O float -T raw -F "$work/ref.f32" "$font" "$work/c4.mid" \
  >/dev/null 2>&1
"$clip" C4 "$work/sampled.f32" "$font:$preset"
"$clip" C4 "$work/synth.f32"

/usr/bin/python3 - "$work" <<'PY'
import sys, numpy as np
work = sys.argv[1]
rate = 48000

def load(name, stereo=False):
    x = np.fromfile(f"{work}/{name}", dtype=np.float32).astype(np.float64)
    return x.reshape(-1, 2).mean(axis=1) if stereo else x

def spectrum(x, a, b, size=1 << 16):
    seg = x[int(a * rate):int(b * rate)]
    seg = seg * np.hanning(len(seg))
    mag = np.abs(np.fft.rfft(seg, size))
    return mag, rate / size

def pitch(x):
    mag, bin_hz = spectrum(x, 0.1, 1.0, 1 << 18)
    lo, hi = int(200 / bin_hz), int(330 / bin_hz)
    k = lo + int(np.argmax(mag[lo:hi]))
    a, b, c = np.log(mag[k - 1:k + 2])
    return (k + 0.5 * (a - c) / (a - 2 * b + c)) * bin_hz

def centroid(x, a, b):
    mag, bin_hz = spectrum(x, a, b)
    keep = mag >= mag.max() * 1e-3  # within 60 dB of the strongest bin
    f = np.arange(len(mag)) * bin_hz
    return float((mag[keep] * f[keep]).sum() / mag[keep].sum())

def fall60(x):
    w = rate // 100
    rms = np.sqrt((x[:len(x) // w * w].reshape(-1, w) ** 2).mean(axis=1))
    loud = int(np.argmax(rms))
    last = np.nonzero(rms >= rms[loud] * 1e-3)[0][-1]
    return (last - loud) * 0.01

ref = load("ref.f32", stereo=True)
rows = {"reference": ref, "sampled": load("sampled.f32"), "synthesised": load("synth.f32")}
m = {k: (pitch(v), centroid(v, 0, 0.3), centroid(v, 0.3, 0.35), fall60(v)) for k, v in rows.items()}
print(f"{'':12} {'pitch Hz':>9} {'cents':>7} {'cent 0-300':>10} {'cent 300':>9} {'fall 60 dB':>10}")
r = m["reference"]
for k, (p, c0, c3, t) in m.items():
    print(f"{k:12} {p:9.2f} {1200 * np.log2(p / r[0]):+7.2f} {c0:8.0f}Hz {c3:7.0f}Hz {t:9.2f}s"
          f"   ({100 * (c0 / r[1] - 1):+.0f}% {100 * (c3 / r[2] - 1):+.0f}% {100 * (t / r[3] - 1):+.0f}%)")
PY
