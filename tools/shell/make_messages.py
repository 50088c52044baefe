#!/usr/bin/python3
"""Writes the message screens and the busy indicator (content/scenes/messages.json) and the
indicator's sprite sheet (content/ui/activity_pixel.png).

    /usr/bin/python3 tools/shell/make_messages.py [CONTENT_DIR]

The scene is one UI root, "Messages", drawn above the app's other UI (sort order 100). Its height
follows the screen's shorter side (UIRootAdjustment, 720 units) and invisible rectangles skip
their refresh (RectRefresher, optimized). Below it:
  - "NoInternetScreen" and "SomeThingWrong": a screen each, hidden (panel alpha 0) until opened.
    The panel holds a dimmed backdrop that takes the pointer, so nothing behind an open screen
    can be pressed, and a box with a title, a line of text and a Close button. The button closes
    its screen and sends the analytics event "message_closed" with the screen's name.
  - "ActivityPixel": the busy indicator, a spinning sprite on its own panel in the middle of the
    screen; the indicator hides it when it is created and fades it in and out.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_activity_sprite  # noqa: E402

ROOT = "Messages"
SPRITE = "ui/activity_pixel.png"
BOX = [0.16, 0.18, 0.22, 1.0]
BUTTON = [0.25, 0.55, 0.95, 1.0]
TEXT = [1.0, 1.0, 1.0, 1.0]
SCREENS = [
    ("NoInternetScreen", "No connection", "Check your network connection and try again."),
    ("SomeThingWrong", "Something went wrong", "That did not work. Please try again later."),
]


def rect(anchor_min, anchor_max, offset_min, offset_max, **fields):
    fields.update({"anchorMin": anchor_min, "anchorMax": anchor_max, "offsetMin": offset_min,
                   "offsetMax": offset_max})
    return fields


def centred(width, height, y=0.0):
    """Anchored to the parent's middle, `y` units above it."""
    return rect([0.5, 0.5], [0.5, 0.5], [-width / 2, y - height / 2], [width / 2, y + height / 2])


def label(name, text, size, placement):
    return {"name": name, "components": [{"type": "UiLabel", "fields": dict(
        placement, text=text, fontSize=size, color=TEXT, alignment=1)}]}


def screen(kind, title, text):
    path = f"{ROOT}/{kind}"
    close = {"name": "Close", "components": [
        {"type": "UiSprite", "fields": dict(centred(200, 64, -100), color=BUTTON)},
        # A finger's height (40 px on a phone) on square and upright windows.
        {"type": "UiPlacement", "fields": dict(centred(240, 80, -100), aspectBelow=1.0)},
        {"type": "UiButton"},
        {"type": "CloseScreenButton",
         "fields": {"screen": {"object": path, "component": kind}}},
        {"type": "ClickAnalytics", "fields": {
            "EventName": "message_closed", "EventProperty": "screen", "UseValue": 0,
            "PropertyValueString": kind}},
    ], "children": [label("Label", "Close", 24, rect([0, 0], [1, 1], [0, 0], [0, 0]))]}
    box = {"name": "Box", "components": [
        {"type": "UiSprite", "fields": dict(centred(640, 320), color=BOX)}],
        "children": [label("Title", title, 32, centred(600, 48, 100)),
                     label("Text", text, 20, centred(600, 40, 20)), close]}
    backdrop = {"name": "Backdrop", "components": [
        {"type": "UiSprite", "fields": {"color": [0.0, 0.0, 0.0, 0.6]}},
        {"type": "UiButton"}]}
    panel = {"name": "Panel", "components": [{"type": "UiPanel", "fields": {"alpha": 0.0}}],
             "children": [backdrop, box]}
    return {"name": kind, "components": [
        {"type": kind, "fields": {"mainPanel": {"object": f"{path}/Panel",
                                                "component": "UiPanel"}}}],
            "children": [panel]}


def indicator():
    path = f"{ROOT}/ActivityPixel"
    spinner = {"name": "Spinner", "components": [
        {"type": "UiSprite", "fields": dict(centred(96, 96), image=SPRITE,
                                            frames=make_activity_sprite.FRAMES)},
        {"type": "UiSpriteAnimation", "fields": {"framesPerSecond": 12, "loop": True}}]}
    pixel = {"name": "Pixel", "components": [{"type": "UiPanel"}], "children": [spinner]}
    return {"name": "ActivityPixel", "components": [
        {"type": "ActivityPixel", "fields": {
            "spriteAnimation": {"object": f"{path}/Pixel/Spinner",
                                "component": "UiSpriteAnimation"},
            "pixel": {"object": f"{path}/Pixel", "component": "UiPanel"}}}],
            "children": [pixel]}


def scene():
    root = {"name": ROOT, "components": [
        {"type": "UiRoot", "fields": {"manualHeight": 720, "sortOrder": 100}},
        {"type": "UIRootAdjustment", "fields": {"targetHeight": 720}},
        {"type": "RectRefresher", "fields": {"OptimizedUpdate": True}}],
        "children": [screen(*s) for s in SCREENS] + [indicator()]}
    return {"objects": [root]}


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "content")
    path = os.path.join(content, "scenes", "messages.json")
    with open(path, "w", encoding="utf-8") as out:
        json.dump(scene(), out, indent=2)
        out.write("\n")
    print(path)
    sys.argv[1:] = [content]
    make_activity_sprite.main()


if __name__ == "__main__":
    main()
