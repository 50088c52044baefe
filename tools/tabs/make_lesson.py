#!/usr/bin/python3
"""Writes the lesson scene (content/scenes/lesson.json) and its screen flow (content/graphs/lesson.json).

    /usr/bin/python3 tools/tabs/make_lesson.py [CONTENT_DIR]

The scene holds the three instrument models as tools/instrument/make_models.py builds them, each
with an inactive number overlay and label overlay and the strike line across its tines where the
markers arrive, only the model of the first song active; the tab-song player with every song of
songs/ (sorted by file name, so a song's index is its place in that order), a root for its pooled
markers, an inactive marker template and the light on the tines the next markers head for; and
the object that runs the screen flow, bound to the player.

The flow has an idle state "Lesson" and one state per action. Every state leads to every action
state on that action's event, so a host can send several events in a row without waiting a frame
for an action state to finish:
  "SELECT"   TabsChangeTrack with `song`
  "SETTINGS" TabsSettings with `preview` and `waitUser`
  "PLAY"     TabsPlayMode: plays (restarts) the song, play-mode preview off
  "PREVIEW"  TabsPlayMode: plays (restarts) the song with play-mode preview on
  "STOP"     TabsPlayMode: stops the player
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "instrument"))
import make_models  # noqa: E402

PLAYER = "Player"
FLOW = "LessonFlow"
# Step colours; the player never gives a step the last one, which stays for the overlays' use.
COLORS = [[0.0, 0.8, 1.0, 1.0], [1.0, 0.55, 0.0, 1.0], [0.35, 0.9, 0.3, 1.0],
          [0.95, 0.3, 0.6, 1.0], [1.0, 1.0, 1.0, 1.0]]
EVENTS = [("SELECT", "Select"), ("SETTINGS", "Settings"), ("PLAY", "Playing"),
          ("PREVIEW", "Previewing"), ("STOP", "Stopped")]


def overlay(name, mesh):
    return {"name": name, "active": False, "components": [
        {"type": "MeshRenderer", "fields": {"mesh": mesh}}]}


def model(count, active):
    scene = make_models.scene(count)
    obj = next(o for o in scene["objects"] if o["name"] == f"Kalimba{count}")
    obj["active"] = active
    obj["children"] += [overlay("Numbers", f"numbers{count}"),
                        overlay("Labels", f"labels{count}"),
                        {"name": "StrikeLine", "components": [
                            {"type": "MeshRenderer", "fields": {"mesh": "strike line"}}]}]
    return obj


def songs(content):
    names = sorted(f for f in os.listdir(os.path.join(content, "songs")) if f.endswith(".json"))
    out = []
    for name in names:
        with open(os.path.join(content, "songs", name), encoding="utf-8") as f:
            out.append((f"songs/{name}", json.load(f)["fields"]["totalNotes"]))
    return out


def scene(content):
    shipped = songs(content)
    first_model = shipped[0][1]
    camera = make_models.scene(make_models.MODELS[0])["objects"][0]
    objects = [camera]
    objects += [model(n, n == first_model) for n in make_models.MODELS]
    objects.append({"name": PLAYER, "components": [{"type": "TabsController", "fields": {
        "tabs": [path for path, _ in shipped],
        "activeTrackId": 0,
        "root": f"{PLAYER}/Markers",
        "templateView": {"object": f"{PLAYER}/MarkerTemplate", "component": "TabView"},
        "colors": COLORS,
        "controllers": [{
            "ctrl": {"object": f"Kalimba{n}", "component": "NoteController"},
            "num": f"Kalimba{n}/Numbers",
            "lbl": f"Kalimba{n}/Labels"} for n in make_models.MODELS],
    }}, {"type": "NextTineLight"}], "children": [
        {"name": "Markers"},
        {"name": "MarkerTemplate", "active": False,
         "components": [{"type": "TabView", "fields": {
             "renderer": {"object": f"{PLAYER}/MarkerTemplate/Mesh",
                          "component": "MeshRenderer"}}}],
         "children": [{"name": "Mesh", "components": [
             {"type": "MeshRenderer", "fields": {"mesh": "marker"}}]}]},
    ]})
    objects.append({"name": FLOW, "components": [{"type": "StateMachineRunner", "fields": {
        "graph": "graphs/lesson.json",
        "objects": [{"variable": "player", "object": PLAYER}]}}]})
    return {"objects": objects}


def graph():
    leave = [{"event": event, "to": state} for event, state in EVENTS]

    def state(name, action=None):
        node = {"name": name}
        if action:
            node["actions"] = [action]
        node["transitions"] = leave + ([{"event": "FINISHED", "to": "Lesson"}] if action else [])
        return node

    def play_mode(preview, play):
        return {"type": "TabsPlayMode", "fields": {
            "target": "player", "isPreview": preview, "startPlay": play}}

    return {"type": "StateGraph", "fields": {
        "start": "Lesson",
        "variables": [
            {"name": "player", "type": "object"},
            {"name": "song", "type": "integer", "value": 0},
            {"name": "preview", "type": "boolean", "value": False},
            {"name": "waitUser", "type": "boolean", "value": False},
            {"name": "yes", "type": "boolean", "value": True},
            {"name": "no", "type": "boolean", "value": False}],
        "states": [
            state("Lesson"),
            state("Select", {"type": "TabsChangeTrack", "fields": {
                "target": "player", "trackId": "song"}}),
            state("Settings", {"type": "TabsSettings", "fields": {
                "target": "player", "isPreview": "preview", "waitUser": "waitUser"}}),
            state("Playing", play_mode("no", "yes")),
            state("Previewing", play_mode("yes", "yes")),
            state("Stopped", play_mode("no", "no")),
        ]}}


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "content")
    make_models.write(os.path.join(content, "scenes", "lesson.json"), scene(content))
    make_models.write(os.path.join(content, "graphs", "lesson.json"), graph())


if __name__ == "__main__":
    main()
