#!/usr/bin/python3
"""Writes the desktop app's screens: their scenes (content/scenes/) and flows (content/graphs/).

    /usr/bin/python3 tools/app/make_screens.py [CONTENT_DIR]

A screen is a scene file and a state of the app's flow (graphs/app.json, run by scenes/app.json,
which the app keeps loaded across screens). Each flow state shows its screen with the ShowScreen
action: the scene, the scenes laid over it ("overlays") and whether it opens over the screen
below ("over", the settings panel). "{Model:17}" in a path is the stored setting "Model", 17
while unset. Buttons are ScreenButtons: a click stores a setting and sends an event, to the
app's flow or to the flow of the button's own screen.

  home      scenes/home<N>.json: the model chosen (11, 15 or 17 tines, setting "Model") to play
            freely, the model buttons, the song list (setting "Song", then the lesson), Free play,
            Settings, the "AccountSlot" (who is signed in, and "Account" or "Sign out"); the
            ornament (scenes/ornament.json) laid over it; at the right edge the user's own songs
            (song files in the data folder's songs/, by file name), after the shipped ones in
            "Song".
  play      scenes/play<N>.json: the model alone, with Back and Settings; the record buttons
            laid over it as over the lesson.
  lesson    scenes/lesson_screen.json: the lesson scene of tools/tabs/make_lesson.py with its
            controls (play, preview, stop, wait for the player, press or swipe, hints) and its
            flow graphs/lesson_screen.json, which starts the song stored as "Song"; the record
            buttons (scenes/record_buttons.json) laid over it.
  account   scenes/account.json (tools/accounts/make_account_screen.py), over home: opened by
            the flow's OpenAccountScreen once loaded, back home when it closes itself.
  recordings  scenes/recordings.json, from home, free play and the lesson ("Recordings"): the
            takes newest first (RecordingsScreen: the recorders' folder and the gallery's album),
            played back through the mixer, renamed, deleted after a confirmation, the chosen
            one's file shown; back goes home.
  settings  scenes/settings.json, over the screen it was opened from: hints ("NotesHints": 0
            off, 2 numbers, 1 letters), gesture ("Gesture": 0 press, 1 swipe), tuning ("Tuning":
            0 C major, 1 G major, 2 A minor pentatonic), wait for the player ("WaitUser").

Every screen's flow gives its models the tuning of "Tuning" (TuneModel) when it opens and again
when the settings panel over it closes ("RESUMED"); a song plays by tab number on any tuning,
and the home song list marks a song written for another tuning with that tuning's name.

Escape sends "BACK": lesson, free play and the account screen go home, settings back to where
they were opened from, home quits. Every screen's UI is a UI root 720 units high
(UIRootAdjustment), laid out against the edges of the screen so a resize keeps it in place.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "instrument"))
sys.path.insert(0, os.path.join(HERE, "..", "tabs"))
import make_lesson  # noqa: E402
import make_models  # noqa: E402

BUTTON = [0.25, 0.55, 0.95, 1.0]
CHOSEN = [0.95, 0.62, 0.18, 1.0]
PANEL = [0.1, 0.12, 0.16, 0.85]
BOX = [0.16, 0.18, 0.22, 1.0]
TEXT = [1.0, 1.0, 1.0, 1.0]
FLOW = "App"
LESSON_FLOW = "LessonScreen"
# Laid over the lesson; the app hands the listening over to its recorders' listener.
RECORD_BUTTONS = "scenes/record_buttons.json"
DEFAULT_MODEL = 17
# Slots of the home list for the user's own songs (data folder's songs/), after the shipped ones.
USER_SONG_SLOTS = 8
# Rows of the recordings screen: the newest takes that fit.
TAKE_SLOTS = 8
RECORDINGS = "RecordingsUI"

# Anchor corners: each place is (anchorMin, anchorMax) of a point of the screen.
TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, TOP = ([0, 1], [0, 1]), ([1, 1], [1, 1]), ([0, 0], [0, 0]), \
    ([0.5, 1], [0.5, 1])
CENTRE = ([0.5, 0.5], [0.5, 0.5])
BOTTOM_RIGHT = ([1, 0], [1, 0])


def place(corner, x, y, w, h):
    """A rectangle of w x h units whose bottom-left is (x, y) from the anchor point."""
    return {"anchorMin": corner[0], "anchorMax": corner[1], "offsetMin": [x, y],
            "offsetMax": [x + w, y + h]}


FILL = {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}


def label(name, text, size, placement, alignment=1):
    return {"name": name, "components": [{"type": "UiLabel", "fields": dict(
        placement, text=text, fontSize=size, color=TEXT, alignment=alignment)}]}


def button(name, text, placement, event="", key="", value=0, default=False, runner=None,
           size=20):
    fields = {"eventName": event, "color": BUTTON, "chosenColor": CHOSEN}
    if key:
        fields.update(key=key, value=value, isDefault=default)
    if runner:
        fields["runner"] = {"object": runner, "component": "StateMachineRunner"}
    what = f"{key}={value}" if key else event
    return {"name": name, "components": [
        {"type": "UiSprite", "fields": dict(placement, color=BUTTON)},
        {"type": "UiButton"},
        {"type": "ScreenButton", "fields": fields},
        {"type": "ClickAnalytics", "fields": {
            "EventName": "app_button", "EventProperty": "button", "UseValue": 0,
            "PropertyValueString": what}},
    ], "children": [label("Label", text, size, FILL)]}


def ui_root(name, children, order=10):
    return {"name": name, "components": [
        {"type": "UiRoot", "fields": {"manualHeight": 720, "sortOrder": order}},
        {"type": "UIRootAdjustment", "fields": {"targetHeight": 720}},
        {"type": "RectRefresher", "fields": {"OptimizedUpdate": True}}],
        "children": children}


def song_titles(content):
    titles = []
    for path, tines in make_lesson.songs(content):
        with open(os.path.join(content, path), encoding="utf-8") as f:
            titles.append((json.load(f)["fields"]["Name"], tines, path))
    return titles


def tuning_mark(song, left=False):
    """The song's tuning beside its button (on its left for a list at the right edge), shown
    while the "Tuning" setting gives other notes; SongMark fills in the text."""
    corner, x = (([0, 0.5], [0, 0.5]), -124) if left else (([1, 0.5], [1, 0.5]), 4)
    return {"name": "Mark", "components": [
        {"type": "UiSprite", "fields": dict(place(corner, x, -14, 120, 28), color=BOX)},
        {"type": "SongMark", "fields": {"song": song}}],
        "children": [{"name": "Text", "components": [
            {"type": "UiLabel", "fields": dict(FILL, text="", fontSize=12, color=CHOSEN,
                                               alignment=1, visible=False)}]}]}


def user_songs(first):
    """The slots of the user's songs at the right edge, inactive until UserSongList fills them;
    slot k chooses song first + k, as the lesson appends the user's songs to the shipped ones."""
    out = [dict(label("YourSongs", "Your songs", 26, place(TOP_RIGHT, -280, -114, 270, 46), 2),
                active=False)]
    for k in range(USER_SONG_SLOTS):
        slot = button(f"UserSong{k}", "", place(TOP_RIGHT, -280, -160 - k * 46, 270, 40),
                      "LESSON", "Song", first + k, size=13)
        slot["active"] = False
        slot["children"].append(tuning_mark("", left=True))
        out.append(slot)
    return out


def played_model(count):
    """The model of the scene, playable with the digit keys (the tab recorder, with no song)."""
    objects = make_models.scene(count)["objects"]
    model = next(o for o in objects if o["name"] == f"Kalimba{count}")
    model["components"] += [{"type": "NoteRecorder"}, {"type": "MuliTouchOn"}]
    return objects


def gesture_flow(name, targets):
    """A runner that sets the models' gesture from the setting "Gesture" when the screen opens,
    and again when a panel over it closes."""
    return {"name": name, "components": [{"type": "StateMachineRunner", "fields": {
        "graph": "graphs/model_screen.json" if len(targets) == 1 else "graphs/lesson_screen.json",
        "objects": [{"variable": v, "object": o} for v, o in targets]}}]}


def model_buttons(y):
    return [button(f"Model{n}", f"{n} tines", place(TOP, -330 + i * 225, y, 210, 50), "HOME",
                   "Model", n, n == DEFAULT_MODEL) for i, n in enumerate(make_models.MODELS)]


def account_slot():
    """Who is signed in and a button: "Account" opens the account screen, "Sign out" signs out.
    Its flow refreshes both as home opens and when a panel over it closes."""
    me = "HomeUI/AccountSlot"
    name = label("Name", "Not signed in", 15, {"anchorMin": [0, 0.36], "anchorMax": [1, 1],
                                                "offsetMin": [4, 0], "offsetMax": [-124, 0]}, 0)
    # The songs' sync while somebody is signed in, under the name.
    status = label("SyncStatus", "", 11, {"anchorMin": [0, 0], "anchorMax": [1, 0.36],
                                          "offsetMin": [4, 0], "offsetMax": [-124, 0]}, 0)
    account = {"name": "Button", "components": [
        {"type": "UiSprite", "fields": dict(
            {"anchorMin": [1, 0], "anchorMax": [1, 1], "offsetMin": [-120, 0],
             "offsetMax": [0, 0]}, color=BUTTON)},
        {"type": "UiButton"},
        {"type": "AccountButton", "fields": {
            "nameLabel": {"object": f"{me}/Name", "component": "UiLabel"},
            "textLabel": {"object": f"{me}/Button/Label", "component": "UiLabel"},
            "statusLabel": {"object": f"{me}/SyncStatus", "component": "UiLabel"},
            "eventName": "ACCOUNT", "nobodyText": "Not signed in", "openText": "Account",
            "signOutText": "Sign out"}},
        {"type": "ClickAnalytics", "fields": {
            "EventName": "app_button", "EventProperty": "button", "UseValue": 0,
            "PropertyValueString": "ACCOUNT"}},
    ], "children": [label("Label", "Account", 18, FILL)]}
    flow = {"type": "StateMachineRunner", "fields": {
        "graph": "graphs/account_slot.json",
        "objects": [{"variable": "slot", "object": f"{me}/Button"}]}}
    return {"name": "AccountSlot", "components": [
        {"type": "UiPanel", "fields": place(TOP_LEFT, 10, -60, 270, 50)}, flow],
        "children": [name, status, account]}


def home(count, titles):
    songs = [label("SongsTitle", "Songs", 26, place(TOP_LEFT, 10, -114, 270, 46), 0)]
    for i, (title, tines, path) in enumerate(titles):
        song = button(f"Song{i}", f"{title} ({tines})",
                      place(TOP_LEFT, 10, -160 - i * 46, 270, 40), "LESSON", "Song", i, size=13)
        song["children"].append(tuning_mark(path))
        songs.append(song)
    ui = ui_root("HomeUI", [
        account_slot(),
        *model_buttons(-60),
        button("Settings", "Settings", place(TOP_RIGHT, -220, -60, 200, 50), "SETTINGS"),
        button("FreePlay", "Free play", place(BOTTOM_RIGHT, -220, 20, 200, 50), "PLAY"),
        button("Recordings", "Recordings", place(BOTTOM_RIGHT, -440, 20, 200, 50), "RECORDINGS"),
        *songs,
        *user_songs(len(titles)),
    ])
    ui["components"].append({"type": "UserSongList", "fields": {
        "prefix": "UserSong", "slots": USER_SONG_SLOTS, "title": "YourSongs"}})
    flow = gesture_flow("HomeFlow", [("model", f"Kalimba{count}")])
    return {"objects": played_model(count) + [flow, ui]}


def play(count):
    ui = ui_root("PlayUI", [
        button("Back", "Back", place(TOP_LEFT, 20, -60, 160, 50), "BACK"),
        button("Settings", "Settings", place(TOP_RIGHT, -220, -60, 200, 50), "SETTINGS"),
        button("Recordings", "Recordings", place(TOP_RIGHT, -440, -60, 200, 50), "RECORDINGS"),
    ])
    flow = gesture_flow("PlayFlow", [("model", f"Kalimba{count}")])
    return {"objects": played_model(count) + [flow, ui]}


def recordings_button(name, text, placement, action, row=0, size=20, color=BUTTON):
    return {"name": name, "components": [
        {"type": "UiSprite", "fields": dict(placement, color=color)},
        {"type": "UiButton"},
        {"type": "RecordingsButton", "fields": {
            "screen": {"object": RECORDINGS, "component": "RecordingsScreen"},
            "action": action, "row": row}},
        {"type": "ClickAnalytics", "fields": {
            "EventName": "app_button", "EventProperty": "button", "UseValue": 0,
            "PropertyValueString": f"recordings_{action}"}},
    ], "children": [label("Label", text, size, FILL)]}


def recordings():
    """The takes, newest first, one a row (RecordingsScreen); the actions on the one chosen at
    the right; its file under the list; a Voice (with a listener of its own) plays it."""
    me = RECORDINGS
    rows = []
    for k in range(TAKE_SLOTS):
        row = recordings_button(f"Take{k}", "", place(TOP_LEFT, 20, -130 - k * 46, 800, 40),
                                "select", k, size=14)
        row["active"] = False
        rows.append(row)
    name_input = {"name": "NameInput", "components": [
        {"type": "UiSprite", "fields": dict(place(TOP_RIGHT, -400, -200, 380, 46), color=BOX)},
        {"type": "UiInput", "fields": {
            "label": {"object": f"{me}/NameInput/Text", "component": "UiLabel"},
            "characterLimit": 100}},
        {"type": "UiEventTrigger"}],
        "children": [label("Text", "", 18, {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                            "offsetMin": [10, 0], "offsetMax": [-10, 0]}, 0)]}
    confirm = {"name": "Confirm", "components": [
        {"type": "UiPanel", "fields": place(TOP_RIGHT, -400, -470, 380, 100)}],
        "children": [
            label("Question", "", 16, {"anchorMin": [0, 1], "anchorMax": [1, 1],
                                       "offsetMin": [0, -40], "offsetMax": [0, 0]}),
            recordings_button("Yes", "Delete", {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                                "offsetMin": [0, 0], "offsetMax": [180, 50]},
                              "yes", color=[0.80, 0.22, 0.20, 1.0]),
            recordings_button("No", "Keep", {"anchorMin": [1, 0], "anchorMax": [1, 0],
                                             "offsetMin": [-180, 0], "offsetMax": [0, 50]},
                              "no")]}
    children = [
        button("Back", "Back", place(TOP_LEFT, 20, -60, 160, 50), "BACK"),
        label("Title", "Recordings", 30, place(TOP, -200, -60, 400, 50)),
        label("Empty", "No recordings yet: record in free play or a lesson", 18,
              place(TOP_LEFT, 20, -130, 800, 40), 0),
        *rows,
        recordings_button("Play", "Play", place(TOP_RIGHT, -400, -130, 180, 50), "play"),
        recordings_button("Stop", "Stop", place(TOP_RIGHT, -200, -130, 180, 50), "stop"),
        name_input,
        recordings_button("Rename", "Rename", place(TOP_RIGHT, -400, -260, 380, 50), "rename"),
        recordings_button("Delete", "Delete", place(TOP_RIGHT, -400, -330, 380, 50), "delete"),
        confirm,
        label("Where", "", 14, place(BOTTOM_LEFT, 20, 70, 1240, 30), 0),
        label("Status", "", 16, place(BOTTOM_LEFT, 20, 26, 1240, 36), 0),
    ]
    ui = ui_root(me, children)
    ui["components"] += [
        {"type": "Listener"},
        {"type": "Voice", "fields": {"playOnStart": False, "volume": 1, "spatialBlend": 0}},
        {"type": "RecordingsScreen", "fields": {
            "prefix": "Take", "slots": TAKE_SLOTS,
            "MOutputDir": {"m_root": 2, "m_leaf": "recordings"},
            "whereLabel": {"object": f"{me}/Where", "component": "UiLabel"},
            "statusLabel": {"object": f"{me}/Status", "component": "UiLabel"},
            "confirmLabel": {"object": f"{me}/Confirm/Question", "component": "UiLabel"},
            "nameInput": {"object": f"{me}/NameInput", "component": "UiInput"},
            "confirm": f"{me}/Confirm",
            "empty": f"{me}/Empty",
            "player": {"object": me, "component": "Voice"},
            "color": BUTTON, "chosenColor": CHOSEN}}]
    return {"objects": [ui]}


def settings_panel():
    rows = [("Hints", "NotesHints", [("Off", 0, True), ("Numbers", 2, False),
                                     ("Letters", 1, False)]),
            ("Gesture", "Gesture", [("Press", 0, True), ("Swipe", 1, False)]),
            ("Tuning", "Tuning", [("C major", 0, True), ("G major", 1, False),
                                  ("A minor pent.", 2, False)]),
            ("Wait for me", "WaitUser", [("Off", 0, True), ("On", 1, False)])]
    children = [label("Title", "Settings", 32, place(CENTRE, -380, 186, 760, 56))]
    for r, (title, key, choices) in enumerate(rows):
        y = 110 - r * 80
        children.append(label(f"{key}Label", title, 22, place(CENTRE, -360, y, 200, 50), 0))
        for c, (text, value, default) in enumerate(choices):
            children.append(button(f"{key}{value}", text, place(CENTRE, -140 + c * 170, y, 160, 50),
                                   "", key, value, default, size=18))
    children.append(button("Back", "Back", place(CENTRE, -100, -230, 200, 50), "BACK"))
    box = {"name": "Box", "components": [
        {"type": "UiSprite", "fields": dict(place(CENTRE, -400, -260, 800, 520), color=BOX)}],
        "children": children}
    # The backdrop takes the pointer, so nothing below the panel can be pressed.
    backdrop = {"name": "Backdrop", "components": [
        {"type": "UiSprite", "fields": dict(FILL, color=[0.0, 0.0, 0.0, 0.5])},
        {"type": "UiButton"}]}
    return {"objects": [ui_root("SettingsUI", [backdrop, box], order=50)]}


def lesson_screen(content):
    scene = make_lesson.scene(content)
    objects = [o for o in scene["objects"] if o["name"] != make_lesson.FLOW]
    for o in objects:
        if o["name"].startswith("Kalimba"):
            o["components"].append({"type": "NoteRecorder"})
    objects[0]["components"].append({"type": "MuliTouchOn"})
    run = LESSON_FLOW
    controls = [
        button("Back", "Back", place(TOP_LEFT, 20, -60, 250, 50), "BACK"),
        button("Play", "Play", place(TOP_LEFT, 20, -130, 250, 50), "PLAY", runner=run),
        button("Preview", "Preview", place(TOP_LEFT, 20, -190, 250, 50), "PREVIEW", runner=run),
        button("Stop", "Stop", place(TOP_LEFT, 20, -250, 250, 50), "STOP", runner=run),
        label("WaitTitle", "Wait for me", 20, place(TOP_LEFT, 20, -310, 250, 40), 0),
        button("WaitOff", "Off", place(TOP_LEFT, 20, -360, 120, 46), "APPLY", "WaitUser", 0,
               True, run),
        button("WaitOn", "On", place(TOP_LEFT, 150, -360, 120, 46), "APPLY", "WaitUser", 1,
               False, run),
        label("GestureTitle", "Gesture", 20, place(TOP_LEFT, 20, -410, 250, 40), 0),
        button("Press", "Press", place(TOP_LEFT, 20, -460, 120, 46), "APPLY", "Gesture", 0, True,
               run),
        button("Swipe", "Swipe", place(TOP_LEFT, 150, -460, 120, 46), "APPLY", "Gesture", 1,
               False, run),
        label("HintsTitle", "Hints", 20, place(TOP_LEFT, 20, -510, 250, 40), 0),
        button("HintsOff", "Off", place(TOP_LEFT, 20, -560, 80, 46), "HINTS", "NotesHints", 0,
               True, run, 16),
        button("HintsNumbers", "1 2 3", place(TOP_LEFT, 105, -560, 80, 46), "HINTS",
               "NotesHints", 2, False, run, 16),
        button("HintsLetters", "C D E", place(TOP_LEFT, 190, -560, 80, 46), "HINTS",
               "NotesHints", 1, False, run, 16),
        button("Settings", "Settings", place(TOP_RIGHT, -220, -60, 200, 50), "SETTINGS"),
        button("Recordings", "Recordings", place(TOP_RIGHT, -440, -60, 200, 50), "RECORDINGS"),
    ]
    targets = [("player", make_lesson.PLAYER)] + [
        (f"k{n}", f"Kalimba{n}") for n in make_models.MODELS]
    return {"objects": objects + [gesture_flow(run, targets), ui_root("LessonUI", controls)]}


def all_events(table):
    return [{"event": e, "to": s} for e, s in table]


def action(kind, **fields):
    return {"type": kind, "fields": fields}


def model_graph():
    def state(name, actions=()):
        node = {"name": name}
        if actions:
            node["actions"] = list(actions)
        node["transitions"] = [{"event": "RESUMED", "to": "Start"}] + (
            [{"event": "FINISHED", "to": "Idle"}] if actions else [])
        return node
    return {"type": "StateGraph", "fields": {
        "start": "Start",
        "variables": [{"name": "model", "type": "object"},
                      {"name": "Gesture", "type": "enumeration", "value": 0},
                      {"name": "Tuning", "type": "integer", "value": 0}],
        "states": [state("Start", [action("NoteGesture", target="model", noteEnum="Gesture"),
                                   action("TuneModel", target="model", tuning="Tuning")]),
                   state("Idle")]}}


def account_slot_graph():
    return {"type": "StateGraph", "fields": {
        "start": "Start",
        "variables": [{"name": "slot", "type": "object"}],
        "states": [
            {"name": "Start", "actions": [action("RefreshAccount", target="slot")],
             "transitions": [{"event": "RESUMED", "to": "Start"},
                             {"event": "FINISHED", "to": "Idle"}]},
            {"name": "Idle", "transitions": [{"event": "RESUMED", "to": "Start"}]}]}}


def lesson_graph():
    events = [("PLAY", "Playing"), ("PREVIEW", "Previewing"), ("STOP", "Stopped"),
              ("APPLY", "Apply"), ("HINTS", "Start"), ("RESUMED", "Start")]
    gestures = [action("NoteGesture", target=f"k{n}", noteEnum="Gesture")
                for n in make_models.MODELS]
    tunings = [action("TuneModel", target=f"k{n}", tuning="Tuning") for n in make_models.MODELS]
    settings = action("TabsSettings", target="player", isPreview="no", waitUser="WaitUser")

    def play_mode(preview, start):
        return action("TabsPlayMode", target="player", isPreview=preview, startPlay=start)

    def state(name, actions=()):
        node = {"name": name}
        if actions:
            node["actions"] = list(actions)
        node["transitions"] = all_events(events) + (
            [{"event": "FINISHED", "to": "Lesson"}] if actions else [])
        return node
    return {"type": "StateGraph", "fields": {
        "start": "Start",
        "variables": [{"name": "player", "type": "object"}] +
        [{"name": f"k{n}", "type": "object"} for n in make_models.MODELS] + [
            {"name": "Song", "type": "integer", "value": 0},
            {"name": "WaitUser", "type": "boolean", "value": False},
            {"name": "Gesture", "type": "enumeration", "value": 0},
            {"name": "Tuning", "type": "integer", "value": 0},
            {"name": "yes", "type": "boolean", "value": True},
            {"name": "no", "type": "boolean", "value": False}],
        "states": [
            # The song starts playing as the screen opens, with the stored choices.
            state("Start", [action("AddUserSongs", target="player"),
                            action("TabsChangeTrack", target="player", trackId="Song"),
                            settings, *gestures, *tunings, play_mode("no", "yes")]),
            state("Lesson"),
            state("Playing", [play_mode("no", "yes")]),
            state("Previewing", [play_mode("yes", "yes")]),
            state("Stopped", [play_mode("no", "no")]),
            state("Apply", [settings, *gestures]),
        ]}}


def app_graph():
    home = f"scenes/home{{Model:{DEFAULT_MODEL}}}.json"

    def show(name, scene, overlays=(), over=False):
        return action("ShowScreen", screen=name, scene=scene, overlays=list(overlays), over=over)

    def state(name, actions, transitions):
        return {"name": name, "actions": actions, "transitions": all_events(transitions)}
    settings = show("settings", "scenes/settings.json", over=True)
    return {"type": "StateGraph", "fields": {
        "start": "Home",
        "variables": [],
        "states": [
            state("Home", [show("home", home, ["scenes/ornament.json"])],
                  [("HOME", "Home"), ("PLAY", "Play"), ("LESSON", "Lesson"),
                   ("SETTINGS", "HomeSettings"), ("ACCOUNT", "Account"), ("BACK", "Quit"),
                   ("RECORDINGS", "Recordings")]),
            state("Play", [show("play", f"scenes/play{{Model:{DEFAULT_MODEL}}}.json",
                                [RECORD_BUTTONS])],
                  [("BACK", "Home"), ("HOME", "Home"), ("SETTINGS", "PlaySettings"),
                   ("RECORDINGS", "Recordings")]),
            state("Lesson", [show("lesson", "scenes/lesson_screen.json", [RECORD_BUTTONS])],
                  [("BACK", "Home"), ("HOME", "Home"), ("SETTINGS", "LessonSettings"),
                   ("RECORDINGS", "Recordings")]),
            state("Recordings", [show("recordings", "scenes/recordings.json")],
                  [("BACK", "Home"), ("HOME", "Home")]),
            state("HomeSettings", [settings], [("BACK", "Home")]),
            state("PlaySettings", [settings], [("BACK", "Play")]),
            state("LessonSettings", [settings], [("BACK", "Lesson")]),
            # The account screen closes itself (its Close, a sign-in, a registration): home.
            state("Account", [show("account", "scenes/account.json", over=True),
                              action("OpenAccountScreen")],
                  [("BACK", "Home"), ("FINISHED", "Home")]),
            state("Quit", [action("QuitApp")], []),
        ]}}


def app_scene():
    return {"objects": [{"name": FLOW, "components": [
        {"type": "StateMachineRunner", "fields": {"graph": "graphs/app.json"}},
        {"type": "SetFramerate", "fields": {"IsEnabled": True, "Vsync": 0}}]}]}


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "content")
    scenes = os.path.join(content, "scenes")
    graphs = os.path.join(content, "graphs")
    titles = song_titles(content)
    make_models.write(os.path.join(scenes, "app.json"), app_scene())
    for n in make_models.MODELS:
        make_models.write(os.path.join(scenes, f"home{n}.json"), home(n, titles))
        make_models.write(os.path.join(scenes, f"play{n}.json"), play(n))
    make_models.write(os.path.join(scenes, "settings.json"), settings_panel())
    make_models.write(os.path.join(scenes, "recordings.json"), recordings())
    make_models.write(os.path.join(scenes, "lesson_screen.json"), lesson_screen(content))
    make_models.write(os.path.join(graphs, "app.json"), app_graph())
    make_models.write(os.path.join(graphs, "model_screen.json"), model_graph())
    make_models.write(os.path.join(graphs, "lesson_screen.json"), lesson_graph())
    make_models.write(os.path.join(graphs, "account_slot.json"), account_slot_graph())


if __name__ == "__main__":
    main()
