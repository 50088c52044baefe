#!/usr/bin/python3
"""Writes the instrument models (8, 10, 11, 15, 17 and 21 tines), their note lists and the clip
assets.

    /usr/bin/python3 tools/instrument/make_models.py [CONTENT_DIR]

Layout of a model, seen from its camera (at the origin, looking along +z):
  - the tines hang from a straight bridge 90 units in front of the camera, tips down;
  - tine 0 (C4) is the longest, in the middle; tine k > 0 follows in ascending pitch, odd k to
    the left and even k to the right, each one shorter than the one before;
  - a tine node sits on the bridge, turned by Euler (90, 0, 0) so its local z runs down the
    screen, and scaled by the hit volume's ratio 7.86 so that one local unit of its box is 7.86
    world units: the box the tine set-up computes (Init) then covers the tine as drawn, and the
    proxies that ray routing generates (sized in world units) cover the same ground;
  - below each tine node, the bone chain arm/root/Bone/EndBone runs along local z;
  - every tine draws the procedural "tine" mesh (a steel bar that follows its bone), and the
    model has a "Board" (the wooden sound board behind the tines) and a "Bridge" (the rod and
    saddle the tines pass under), whose meshes are made from the tines' own positions.
The box of every tine is written as Init computes it, so running Init on a loaded model changes
nothing.
"""

import json
import math
import os
import sys

SCALE = 7.86  # world units per local unit of a tine's box
SPACING = 6.0  # world x between neighbouring tines
BRIDGE_Y = 32.0  # world y of the tine nodes
DEPTH = 90.0  # world z of the tine nodes: the press point of rectangle routing is 90 along the ray
BONE_OFFSET = 0.3  # local z of Bone below the tine node
LONGEST = 62.0  # world length of tine 0's box
SHORTEN = 1.6  # each tine's box is this much shorter than the one before

# C major from C4: tab numbers 1-7 = C4-B4, 8-14 = C5-B5, 15-21 = C6-B6. A model of N tines
# has the first N.
NOTES = ["C4", "D4", "E4", "F4", "G4", "A4", "B4", "C5", "D5", "E5",
         "F5", "G5", "A5", "B5", "C6", "D6", "E6", "F6", "G6", "A6", "B6"]
MODELS = [8, 10, 11, 15, 17, 21]
STEEL = [0.78, 0.8, 0.84, 1.0]
WOOD = [0.72, 0.45, 0.24, 1.0]
SADDLE = [0.32, 0.2, 0.12, 1.0]


def tine_x(k):
    if k == 0:
        return 0.0
    offset = (k + 1) // 2 * SPACING
    return -offset if k % 2 == 1 else offset


def bone_length(k):
    """Local length of the bone chain of tine k, so that its box is LONGEST - k * SHORTEN long."""
    return (LONGEST - SHORTEN * k - 0.7 * SCALE) / SCALE


def init_box(k):
    """The box the tine set-up computes from the bone chain's world heights."""
    length = bone_length(k)
    bone_y = BRIDGE_Y - SCALE * BONE_OFFSET
    end_y = bone_y - SCALE * length
    L = abs(end_y - bone_y) / SCALE
    size = [0.5, 0.25, L + 0.7]
    center = [0.0, 0.25, 0.5 * L + abs(BRIDGE_Y - bone_y) / SCALE + 0.7]
    return center, size


def rounded(values, digits=6):
    return [round(v, digits) for v in values]


def tine_object(root, k):
    name = NOTES[k]
    path = f"{root}/{name}"
    center, size = init_box(k)
    return {
        "name": name,
        "position": [tine_x(k), BRIDGE_Y, DEPTH],
        "euler": [90, 0, 0],
        "scale": [SCALE, SCALE, SCALE],
        "components": [
            {"type": "BoxVolume", "fields": {"center": rounded(center), "size": rounded(size)}},
            {"type": "Voice", "fields": {
                "playOnStart": False,
                "volume": 0,
                # Placed in the world, at full level across the instrument (it is well inside
                # the minimum distance), so the tines spread across the stereo image.
                "spatialBlend": 0.6,
                "rolloffMode": 0,
                "minDistance": 150,
                "maxDistance": 600,
                "dopplerLevel": 0,
                "outputGroup": "tines",
            }},
            {"type": "MeshRenderer", "fields": {"mesh": "tine", "color": STEEL}},
            {"type": "NoteBehaviour", "fields": {
                "m_Collider": {"object": path, "component": "BoxVolume"},
                "m_AudioSource": {"object": path, "component": "Voice"},
                "Bone": f"{path}/arm/root/Bone",
                "EndBone": f"{path}/arm/root/Bone/EndBone",
            }},
        ],
        "children": [{"name": "arm", "children": [{"name": "root", "children": [
            {"name": "Bone", "position": [0, 0, BONE_OFFSET], "children": [
                {"name": "EndBone", "position": [0, 0, round(bone_length(k), 6)]}]}]}]}],
    }


# The swing: SWING_SPEED half swings over the clip (28 swings, about 6.6 a second on C4's), from
# SWING_DEGREES either side of rest at the strike. The volume curve stays flat because the clip
# carries the tine's decay: its fundamental falls 60 dB in the decay time and the clip runs 1.2
# decay times + 0.1 s, so the sound falls about CLIP_DB over the clip, at every pitch. The swing
# follows that fall as loudness does, halving for every 10 dB, and rests once the sound is 60 dB
# down.
SWING_SPEED = 56
SWING_DEGREES = 2.25
CLIP_DB = 74.0


def swing_curve():
    """Vibration curve keys: a peak or a trough every half swing, 0.5 at rest."""
    keys = [[0, 0.5, 0, 0]]
    k = 0
    while True:
        u = k + 0.5  # the curve's time: half swings since the strike
        sound_db = -CLIP_DB * u / SWING_SPEED
        if sound_db < -60:
            break
        amplitude = SWING_DEGREES / 6.0 * 0.5 ** (-sound_db / 10)
        keys.append([u, round(0.5 + (amplitude if k % 2 == 0 else -amplitude), 4), 0, 0])
        k += 1
    keys.append([k, 0.5, 0, 0])
    return keys


def controller_fields(count, note_list):
    half_width = (count - 1) // 2 * SPACING + SPACING / 2
    return {
        "m_Camera": {"object": "Camera", "component": "Camera"},
        "MultiTouch": True,
        "NoteNums": count,
        "m_GestureType": 0,
        # Full level for most of the ring (the clip carries the tine's own decay), then a short
        # fade to silence so the last samples do not click.
        "m_VolumeCurve": [[0, 1, 0, 0], [0.8, 0.9, -0.5, -0.5], [1, 0, -6, 0]],
        "m_EulerNote": {
            # The swing is (curve value - 0.5) x 6 degrees, and the curve runs at SWING_SPEED.
            "Min": -3.0,
            "Max": 3.0,
            # Pressing pushes the tip into the body (away from the camera).
            "Pressed": -15.0,
            "vibrationType": 2,
            "vibrationCurve": swing_curve(),
            "speed": float(SWING_SPEED),
        },
        "ShakeIntensity": 0.3,
        "ShakeDecay": 0.002,
        "MinSwipeTime": 0.35,
        # A deliberate stroke: about 14 pixels of vertical travel at the tines.
        "MinSwiweDistance": 2.0,
        "PressDelta": 2.5,
        "PressFadeSpeed": 5,
        "UsedFadeSpeed": 10,
        # Half a tine spacing on screen: a touch square reaches the middle of the gap beside
        # the tine under it, so a touch presses that tine, and one in the middle of a gap
        # presses both neighbours.
        "TouchRadius": 0.5,
        "noteList": note_list,
        "UseRaycast": False,
        "NoteMask": 1,
        "sce": [-half_width, BRIDGE_Y, half_width, DEPTH],
        "minHeight": LONGEST - SHORTEN * (count - 1),
        "maxHeight": LONGEST,
    }


def scene(count):
    root = f"Kalimba{count}"
    note_list = f"notes/kalimba{count}.json"
    return {"objects": [
        {"name": "Camera", "tag": "MainCamera", "components": [
            {"type": "Camera", "fields": {"fieldOfView": 60, "nearClipPlane": 0.3,
                                          "farClipPlane": 1000}},
            {"type": "Listener"}]},
        {"name": root,
         "components": [{"type": "NoteController",
                         "fields": controller_fields(count, note_list)}],
         "children": [tine_object(root, k) for k in range(count)] + [
             {"name": "Board", "components": [
                 {"type": "MeshRenderer", "fields": {"mesh": "board", "color": WOOD}}]},
             {"name": "Bridge", "components": [
                 {"type": "MeshRenderer", "fields": {"mesh": "bridge", "color": SADDLE}}]}]},
    ]}


def is_flat(value):
    """Lists of numbers (vectors, curve keys) and lists of those stay on one line."""
    if not isinstance(value, list):
        return not isinstance(value, dict)
    return all(not isinstance(v, (list, dict)) or (isinstance(v, list) and all(
        not isinstance(w, (list, dict)) for w in v)) for v in value)


def dumps(value, indent=0):
    pad = "  " * indent
    if isinstance(value, dict) and value:
        items = [f'{pad}  {json.dumps(k)}: {dumps(v, indent + 1)}' for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(value, list) and value and not is_flat(value):
        items = [pad + "  " + dumps(v, indent + 1) for v in value]
        return "[\n" + ",\n".join(items) + "\n" + pad + "]"
    return json.dumps(value, separators=(", ", ": "))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(dumps(data) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "content")
    for note in NOTES:
        write(os.path.join(content, "clips", f"{note}.json"),
              {"type": "Clip", "fields": {"note": note, "brightness": 0.5}})
    for count in MODELS:
        write(os.path.join(content, "notes", f"kalimba{count}.json"),
              {"type": "NoteList",
               "fields": {"notes": [f"clips/{n}.json" for n in NOTES[:count]]}})
        write(os.path.join(content, "scenes", f"kalimba{count}.json"), scene(count))
    assert all(bone_length(k) > 0 for k in range(len(NOTES)))
    # A tine stays at rest while its vibration curve is below 0.08.
    assert all(value >= 0.08 for _, value, _, _ in swing_curve())
    assert math.isclose(init_box(0)[1][2] * SCALE, LONGEST)


if __name__ == "__main__":
    main()
