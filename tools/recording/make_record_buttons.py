#!/usr/bin/python3
"""Writes the record buttons (content/scenes/record_buttons.json), a panel loaded over the lesson.

    /usr/bin/python3 tools/recording/make_record_buttons.py [CONTENT_DIR]

The scene is one UI root, "RecordButtons" (UIRootAdjustment), with a panel along the bottom of the
screen: a button that starts the audio recorder, one that starts the video recorder, the stop
button (RecordController: the video recorder first, then the audio one), a label with the
recording state and one with the file of the last recording (RecordStatus). The recorders sit
on "Recorders" beside a Listener of their own: a host that loads this over a scene hands the
listening over to it (hosts/session/record_buttons_scene.h), so the audio recorder hears the
final mix and the video recorder's sound is that listener's.
"""

import json
import os
import sys

ROOT = "RecordButtons"
PANEL = f"{ROOT}/Panel"
RECORDERS = "Recorders"
BOX = [0.34, 0.20, 0.46, 0.92]
BUTTONS = [
    ("StartAudio", "Record audio", [0.20, 0.55, 0.35, 1.0], "AudioRecorder"),
    ("StartVideo", "Record video", [0.25, 0.45, 0.85, 1.0], "VideoRecorder"),
]
STOP = [0.80, 0.22, 0.20, 1.0]
TEXT = [1.0, 1.0, 1.0, 1.0]
BUTTON_WIDTH, BUTTON_HEIGHT, GAP = 170, 56, 16


def rect(anchor_min, anchor_max, offset_min, offset_max, **fields):
    fields.update({"anchorMin": anchor_min, "anchorMax": anchor_max, "offsetMin": offset_min,
                   "offsetMax": offset_max})
    return fields


def at_left(x, y, width, height):
    """Anchored to the parent's left middle: `x` units from its left, `y` above its middle."""
    return rect([0, 0.5], [0, 0.5], [x, y - height / 2], [x + width, y + height / 2])


def to_right(x, y, height):
    """From `x` units from the parent's left to a gap before its right, `y` above its middle."""
    return rect([0, 0.5], [1, 0.5], [x, y - height / 2], [-GAP, y + height / 2])


def label(name, text, size, placement, alignment=1):
    return {"name": name, "components": [{"type": "UiLabel", "fields": dict(
        placement, text=text, fontSize=size, color=TEXT, alignment=alignment)}]}


# On square and upright windows (720 UI units across) the strip has two rows: the buttons, then
# the state and the saved file under them.
PORTRAIT = 1.0
PORTRAIT_BUTTON_WIDTH, PORTRAIT_HEIGHT = 218, 160


def portrait(placement):
    return {"type": "UiPlacement", "fields": dict(placement, aspectBelow=PORTRAIT)}


def button(name, text, color, x, handler, column):
    return {"name": name, "components": [
        {"type": "UiSprite", "fields": dict(at_left(x, 0, BUTTON_WIDTH, BUTTON_HEIGHT),
                                            color=color)},
        portrait(at_left(10 + column * (PORTRAIT_BUTTON_WIDTH + 18), 36, PORTRAIT_BUTTON_WIDTH,
                         BUTTON_HEIGHT)),
        {"type": "UiButton"},
        handler],
        "children": [label("Label", text, 18, rect([0, 0], [1, 1], [0, 0], [0, 0]))]}


def recorder(kind):
    return {"object": RECORDERS, "component": kind}


def panel():
    children = []
    x = GAP
    for column, (name, text, color, kind) in enumerate(BUTTONS):
        children.append(button(name, text, color, x, {
            "type": "StartRecordButton", "fields": {"recorder": recorder(kind)}}, column))
        x += BUTTON_WIDTH + GAP
    children.append(button("Stop", "Stop", STOP, x, {
        "type": "RecordController", "fields": {
            "videoRec": recorder("VideoRecorder"), "audioRe\u0441": recorder("AudioRecorder")}},
        len(BUTTONS)))
    x += BUTTON_WIDTH + GAP
    state = label("State", "Not recording", 18, to_right(x, 14, 32), alignment=0)
    state["components"].append(portrait(to_right(10, -22, 32)))
    path = label("SavedPath", "", 14, to_right(x, -18, 24), alignment=0)
    path["components"].append(portrait(to_right(10, -52, 24)))
    children += [state, path]
    height = BUTTON_HEIGHT + 2 * GAP
    strip = rect([0, 0], [1, 0], [0, 0], [0, height])
    upright = rect([0, 0], [1, 0], [0, 0], [0, PORTRAIT_HEIGHT])
    # The panel's rectangle is the one its buttons are laid out in: the strip, not the screen.
    return {"name": "Panel", "components": [
        {"type": "UiPanel", "fields": dict(strip)},
        {"type": "UiSprite", "fields": dict(strip, color=BOX)},
        portrait(upright),
        {"type": "RecordStatus", "fields": {
            "videoRec": recorder("VideoRecorder"), "audioRe\u0441": recorder("AudioRecorder"),
            "stateLabel": {"object": f"{PANEL}/State", "component": "UiLabel"},
            "pathLabel": {"object": f"{PANEL}/SavedPath", "component": "UiLabel"}}}],
        "children": children}


def scene():
    output = {"m_root": 2, "m_leaf": "recordings"}
    recorders = {"name": RECORDERS, "components": [
        {"type": "Listener"},
        {"type": "AudioRecorder", "fields": {"MOutputDir": output}},
        {"type": "VideoRecorder", "fields": {
            "audioListener": recorder("Listener"), "MOutputDir": output}}]}
    root = {"name": ROOT, "components": [
        {"type": "UiRoot", "fields": {"manualHeight": 720, "sortOrder": 50}},
        {"type": "UIRootAdjustment", "fields": {"targetHeight": 720}}],
        "children": [panel()]}
    return {"objects": [recorders, root]}


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "content")
    path = os.path.join(content, "scenes", "record_buttons.json")
    with open(path, "w", encoding="utf-8") as out:
        json.dump(scene(), out, indent=2, ensure_ascii=False)
        out.write("\n")
    print(path)


if __name__ == "__main__":
    main()
