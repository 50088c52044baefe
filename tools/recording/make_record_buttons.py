#!/usr/bin/python3
"""Writes the record buttons (content/scenes/record_buttons.json), a panel loaded over the lesson.

    /usr/bin/python3 tools/recording/make_record_buttons.py [CONTENT_DIR]

The scene is one UI root, "RecordButtons" (UIRootAdjustment), with a panel along the bottom of the
screen: a button that starts the audio recorder, one that starts the video recorder, the stop
button (RecordController: the video recorder first, then the audio one), a label with the
recording state, one with the file of the last recording and one with the time recorded so far
(RecordStatus), and "Recordings", shown once a take is saved where the host has bound it to the
flow that opens the list of takes (the event "RECORDINGS"). The recorders sit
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


RIGHT_WIDTH = 150


def at_right(y, height):
    """RIGHT_WIDTH units wide, a gap before the parent's right, `y` above its middle."""
    return rect([1, 0.5], [1, 0.5], [-GAP - RIGHT_WIDTH, y - height / 2], [-GAP, y + height / 2])


def before_right(x, y, height):
    """From `x` units from the parent's left to a gap before what at_right places, `y` above its
    middle."""
    return rect([0, 0.5], [1, 0.5], [x, y - height / 2],
                [-2 * GAP - RIGHT_WIDTH, y + height / 2])


def label(name, text, size, placement, alignment=1):
    return {"name": name, "components": [{"type": "UiLabel", "fields": dict(
        placement, text=text, fontSize=size, color=TEXT, alignment=alignment)}]}


# On square and upright windows (720 UI units across) the strip has two rows: the buttons, then
# the state, the saved file and the time under them, "Recordings" at the right. Its buttons are
# 80 units high there, 40 pixels on a phone, where a unit is half a pixel.
PORTRAIT = 1.0
PORTRAIT_BUTTON_WIDTH, PORTRAIT_BUTTON_HEIGHT, PORTRAIT_HEIGHT = 218, 80, 200


def portrait(placement):
    return {"type": "UiPlacement", "fields": dict(placement, aspectBelow=PORTRAIT)}


def button(name, text, color, x, handler, column):
    return {"name": name, "components": [
        {"type": "UiSprite", "fields": dict(at_left(x, 0, BUTTON_WIDTH, BUTTON_HEIGHT),
                                            color=color)},
        portrait(at_left(10 + column * (PORTRAIT_BUTTON_WIDTH + 18), 50, PORTRAIT_BUTTON_WIDTH,
                         PORTRAIT_BUTTON_HEIGHT)),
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
    # The state and the saved file stretch to the time and "Recordings" at the strip's right end.
    state = label("State", "Not recording", 18, before_right(x, 14, 32), alignment=0)
    state["components"].append(portrait(before_right(10, -10, 32)))
    path = label("SavedPath", "", 14, before_right(x, -18, 24), alignment=0)
    path["components"].append(portrait(before_right(10, -40, 24)))
    children += [state, path]
    # The time recorded so far.
    elapsed = label("Elapsed", "", 18, at_right(14, 32), alignment=0)
    elapsed["components"].append(portrait(before_right(10, -72, 28)))
    children.append(elapsed)
    # To the list of takes, once one is saved, where a host gives it the flow that shows the list
    # (RecordStatus shows it only then).
    children.append({"name": "Takes", "active": False, "components": [
        {"type": "UiSprite", "fields": dict(at_right(-22, 32), color=BUTTONS[1][2])},
        portrait(at_right(-45, PORTRAIT_BUTTON_HEIGHT)),
        {"type": "UiButton"},
        {"type": "StateEventButton", "fields": {"eventName": "RECORDINGS"}}],
        "children": [label("Label", "Recordings", 14, rect([0, 0], [1, 1], [0, 0], [0, 0]))]})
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
            "pathLabel": {"object": f"{PANEL}/SavedPath", "component": "UiLabel"},
            "timeLabel": {"object": f"{PANEL}/Elapsed", "component": "UiLabel"},
            "takesButton": f"{PANEL}/Takes"}}],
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
