#!/usr/bin/python3
"""Writes the desktop app's screens: their scenes (content/scenes/) and flows (content/graphs/).

    /usr/bin/python3 tools/app/make_screens.py [CONTENT_DIR]

A screen is a scene file and a state of the app's flow (graphs/app.json, run by scenes/app.json,
which the app keeps loaded across screens). Each flow state shows its screen with the ShowScreen
action: the scene, the scenes laid over it ("overlays") and whether it opens over the screen
below ("over", the settings panel). "{Model:17}" in a path is the stored setting "Model", 17
while unset. Buttons are ScreenButtons: a click stores a setting and sends an event, to the
app's flow or to the flow of the button's own screen.

  home      scenes/home<N>.json: the model chosen (8, 10, 11, 15, 17 or 21 tines, setting "Model")
            to play freely, the model buttons, the song list (setting "Song", then the lesson), Free play,
            Settings, the "AccountSlot" (who is signed in, and "Account" or "Sign out"); the
            ornament (scenes/ornament.json) laid over it; at the right edge the user's own songs
            (song files in the data folder's songs/, by file name), after the shipped ones in
            "Song".
  play      scenes/play<N>.json: the model alone, with Back and Settings; the record buttons
            laid over it as over the lesson.
  Home and play show the keys that play the model, and its hints from "NotesHints".
  lesson    scenes/lesson_screen.json: the lesson scene of tools/tabs/make_lesson.py with its
            controls (play, preview, stop, wait for the player, press or swipe, hints) and its
            flow graphs/lesson_screen.json, which chooses the song stored as "Song" and waits
            for Play or Preview; the song's title and where it is at the top; the record
            buttons (scenes/record_buttons.json) laid over it. Hints, gesture and wait for the
            player, changed here or on the settings panel over it, apply in place: the song
            keeps its place and its markers.
  account   scenes/account.json (tools/accounts/make_account_screen.py), over home: opened by
            the flow's OpenAccountScreen once loaded, back home when it closes itself.
  recordings  scenes/recordings.json, from home, free play and the lesson ("Recordings"): the
            takes newest first (RecordingsScreen: the recorders' folder and the gallery's album),
            played back through the mixer, renamed, deleted after a confirmation, the chosen
            one's file shown; back goes home.
  import    scenes/import_midi.json, from home ("Import MIDI"): the .mid and .midi files of the
            data folder's midi/ by name, and a path typed in (MidiImportScreen); a click on one
            fits its melody onto the model and tuning of the settings, as `kalimba tabs
            from-midi` does, writes the song into the data folder's songs/ (so "Your songs" lists
            it) and shows the fit's summary, or the one line that says why nothing was written;
            back goes home.
  settings  scenes/settings.json, over the screen it was opened from: hints ("NotesHints": 0
            off, 2 numbers, 1 letters), gesture ("Gesture": 0 press, 1 swipe), tuning ("Tuning":
            0 C major, 1 G major, 2 A minor pentatonic; 3 the tines' own notes), wait for the
            player ("WaitUser"), Sound, which opens the sound panel in its place, and Tine by
            tine, which opens the tuning screen.
  tuning    scenes/tuning<N>.json, from the settings ("Tine by tine"), in place of the screen
            below them: the model of "Model" with a column per tine (TuningScreen), its note
            raised or lowered a semitone, heard at once and kept as the tines' own notes
            ("Tuning" 3, the notes in the text setting "TuningNotes", as `kalimba --tuning`
            reads them); Reset gives back C major. Back reloads the screen it came from.
  sound     scenes/sound.json, over the same screen: the voice (the synthesised tine, the
            soundfonts and sample folders of the data folder's sounds/, and the system's GM
            kalimba where installed, or a path typed in and used; kept as the text settings
            "Voice" and "VoicePreset"), the
            master volume ("Volume", percent) and the room ("Room", percent, 0 off), heard at
            once; Back returns to the settings.

Every screen's flow gives its models the tuning of "Tuning" (TuneModel) when it opens and again
when the settings panel over it closes ("RESUMED"); a song plays by tab number on any tuning,
and the home song list marks a song written for another tuning with that tuning's name.

Escape sends "BACK": lesson, free play and the account screen go home, settings back to where
they were opened from, home quits. Every screen's UI is a UI root whose shorter side is 720 units
(UIRootAdjustment), laid out against the edges of the screen so a resize keeps it in place. Each
element is placed for three shapes of window: wide (wider than 3:2, as written), landscape (up to
3:2) and portrait (square and upright), the last two by UiPlacement components; the controls go
beside the tines on wide and landscape windows and above and below them on portrait ones, and
each screen's camera (CameraFraming) fits the tines into the space they leave.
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
# Slots of the home list for the user's own songs (data folder's songs/), after the shipped ones,
# as the scene makes them; the list makes more for more songs and scrolls.
USER_SONG_SLOTS = 8
# Rows of the recordings screen as the scene makes them: the newest takes; more scroll.
TAKE_SLOTS = 8
RECORDINGS = "RecordingsUI"
# Rows of the MIDI import screen as the scene makes them: the files by name; more scroll.
MIDI_SLOTS = 8
MIDI_IMPORT = "ImportUI"

# Anchor corners: each place is (anchorMin, anchorMax) of a point of the screen.
TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, TOP = ([0, 1], [0, 1]), ([1, 1], [1, 1]), ([0, 0], [0, 0]), \
    ([0.5, 1], [0.5, 1])
CENTRE = ([0.5, 0.5], [0.5, 0.5])
BOTTOM_RIGHT = ([1, 0], [1, 0])
BOTTOM = ([0.5, 0], [0.5, 0])


def place(corner, x, y, w, h):
    """A rectangle of w x h units whose bottom-left is (x, y) from the anchor point."""
    return {"anchorMin": corner[0], "anchorMax": corner[1], "offsetMin": [x, y],
            "offsetMax": [x + w, y + h]}


FILL = {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}

# A screen's placements as written are for wide windows (wider than 3:2); an element that moves
# on narrower ones gets a UiPlacement for "landscape" (up to 3:2) and "portrait" (square and
# upright), taken while the UI's width / height is at most the shape's bound.
SHAPES = {"landscape": 1.5, "portrait": 1.0}


def portrait_at(placement):
    """The UiPlacement of a component list's rect on portrait windows."""
    return {"type": "UiPlacement", "fields": dict(placement, aspectBelow=SHAPES["portrait"])}


def placed(obj, **shapes):
    """obj with a placement for each shape named (landscape=..., portrait=...)."""
    for shape, placement in shapes.items():
        obj["components"].append({"type": "UiPlacement",
                                  "fields": dict(placement, aspectBelow=SHAPES[shape])})
    return obj


# The tines and bridge, seen from the camera; CameraFraming fits them into what the controls
# leave free: margins in UI units (left, bottom, right, top) for wide, landscape and portrait.
TINES_CENTRE, TINES_HALF = [0, -2, 90], [52, 33]


def tines_half(count):
    """The half-size of the box around a model's tines: its outermost tine and a margin across,
    the tines' length up and down."""
    return [max(abs(make_models.tine_x(k)) for k in range(count)) + 4, TINES_HALF[1]]


def framed(objects, wide, landscape, portrait):
    """The camera framing the tines into what the controls leave: the scene's model's own tines;
    in a scene that holds every model (the lesson), the tines of the model shown."""
    camera = next(o for o in objects if o["name"] == "Camera")
    models = [n for n in make_models.MODELS if any(o["name"] == f"Kalimba{n}" for o in objects)]
    half = tines_half(models[0]) if len(models) == 1 else TINES_HALF
    # A scene of every model frames the one shown.
    boxes = [{"object": f"Kalimba{n}", "halfSize": tines_half(n)} for n in models] \
        if len(models) > 1 else []
    camera["components"].append({"type": "CameraFraming", "fields": {
        "center": TINES_CENTRE, "halfSize": half, "boxes": boxes, "unitsShort": 720,
        "wideAbove": 1.5,
        "wideMargins": wide, "landscapeMargins": landscape, "portraitMargins": portrait}})
    return objects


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


def tuning_mark(song):
    """The song's tuning at the right end of its button, shown while the "Tuning" setting gives
    other notes (SongMark fills in the text and moves the button's title clear of it)."""
    return {"name": "Mark", "components": [
        {"type": "UiSprite", "fields": dict(place(([1, 0.5], [1, 0.5]), -92, -12, 88, 24),
                                            color=BOX)},
        {"type": "SongMark", "fields": {"song": song}}],
        "children": [{"name": "Text", "components": [
            {"type": "UiLabel", "fields": dict(FILL, text="", fontSize=12, color=CHOSEN,
                                               alignment=1, visible=False)}]}]}


def user_songs(first):
    """The slots of the user's songs at the right edge, inactive until UserSongList fills them;
    slot k chooses song first + k, as the lesson appends the user's songs to the shipped ones.
    They scroll (a UiScrollView) when there are more than fit; UserSongList makes any more."""
    title = label("YourSongs", "Your songs", 26, place(TOP_RIGHT, -280, -114, 270, 46), 2)
    out = [dict(placed(title, landscape=place(TOP_RIGHT, -230, -290, 220, 46),
                       portrait=place(BOTTOM_LEFT, 10, 272, 345, 46)), active=False)]
    slots = []
    for k in range(USER_SONG_SLOTS):
        slot = button(f"UserSong{k}", "", list_row(k), "LESSON", "Song", first + k, size=13)
        slot["active"] = False
        slot["children"].append(tuning_mark(""))
        slots.append(slot)
    out.append(scroll_view("YourSongsList", slots, place(TOP_RIGHT, -280, -482, 270, 362),
                           landscape=place(TOP_RIGHT, -230, -658, 220, 362),
                           portrait=place(BOTTOM_LEFT, 10, 100, 700, upright_list(2))))
    return out


def played_model(count):
    """The model of the scene, playable with the digit keys (the tab recorder, with no song),
    with the lesson's hint overlays, which the screen's flow shows from "NotesHints"."""
    objects = make_models.scene(count)["objects"]
    model = next(o for o in objects if o["name"] == f"Kalimba{count}")
    model["components"] += [{"type": "NoteRecorder"}, {"type": "MuliTouchOn"}]
    model["children"] += [make_lesson.overlay("Numbers", f"numbers{count}"),
                          make_lesson.overlay("Labels", f"labels{count}")]
    return objects


# The tab recorder's keys: 1-9 and 0 are tabs 1-10, Left Shift with 1-7 tabs 11-17.
UNSHIFTED_KEYS = 10
SHIFTED_KEYS = 7


def keys_text(count):
    """What the keyboard plays on a model of `count` tines."""
    plain = min(count, UNSHIFTED_KEYS)
    text = f"Keys: 1-{plain} play tabs 1-{plain}" if plain < UNSHIFTED_KEYS else \
        "Keys: 1-9 and 0 play tabs 1-10"
    shifted = min(count - UNSHIFTED_KEYS, SHIFTED_KEYS)
    if shifted == 1:
        text += ", Left Shift+1 tab 11"
    elif shifted > 1:
        text += f", Left Shift+1-{shifted} tabs 11-{10 + shifted}"
    return text + "; hold Left Alt for a chord"


def keys_label(count, y=20):
    # Along the bottom, left of home's Free play; in free play above its record panel.
    return label("Keys", keys_text(count), 15, place(BOTTOM_LEFT, 20, y, 1020, 30), 0)


def gesture_flow(name, targets):
    """A runner that sets the models' gesture from the setting "Gesture" when the screen opens,
    and again when a panel over it closes."""
    return {"name": name, "components": [{"type": "StateMachineRunner", "fields": {
        "graph": "graphs/model_screen.json" if len(targets) == 1 else "graphs/lesson_screen.json",
        "objects": [{"variable": v, "object": o} for v, o in targets]}}]}


def model_buttons(y):
    """In a row at the top, between the account slot (left) and Settings (right) on the narrowest
    wide window, 16:9; on landscape windows in two columns down the right, on portrait ones two
    rows below the account and Settings."""
    return [placed(button(f"Model{n}", f"{n} tines", place(TOP, -350 + i * 128, y, 120, 50),
                          "HOME", "Model", n, n == DEFAULT_MODEL, size=18),
                   landscape=place(TOP_RIGHT, -230 + i % 2 * 112, -120 - i // 2 * 56, 108, 50),
                   portrait=place(TOP, -345 + i % 3 * 235, -180 - i // 3 * 86, 220,
                                  UPRIGHT_CONTROL))
            for i, n in enumerate(make_models.MODELS)]


def account_slot():
    """Who is signed in and a button: "Account" opens the account screen, "Sign out" signs out.
    Its flow refreshes both as home opens and when a panel over it closes."""
    me = "HomeUI/AccountSlot"
    name = label("Name", "Not signed in", 15, {"anchorMin": [0, 0.36], "anchorMax": [1, 1],
                                                "offsetMin": [4, 0], "offsetMax": [-124, 0]}, 0)
    # The songs' sync while somebody is signed in, under the name; while the address is not
    # confirmed, a line that opens the account screen for its code.
    status = label("SyncStatus", "", 11, {"anchorMin": [0, 0], "anchorMax": [1, 0.36],
                                          "offsetMin": [4, 0], "offsetMax": [-124, 0]}, 0)
    status["components"] += [{"type": "UiButton"}, {"type": "VerifyLink", "fields": {
        "button": {"object": f"{me}/Button", "component": "AccountButton"}}}]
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
            "signOutText": "Sign out", "verifyText": "Confirm e-mail"}},
        {"type": "ClickAnalytics", "fields": {
            "EventName": "app_button", "EventProperty": "button", "UseValue": 0,
            "PropertyValueString": "ACCOUNT"}},
    ], "children": [label("Label", "Account", 18, FILL)]}
    flow = {"type": "StateMachineRunner", "fields": {
        "graph": "graphs/account_slot.json",
        "objects": [{"variable": "slot", "object": f"{me}/Button"}]}}
    return placed({"name": "AccountSlot", "components": [
        {"type": "UiPanel", "fields": place(TOP_LEFT, 10, -60, 270, 50)}, flow],
        "children": [name, status, account]}, landscape=place(TOP_LEFT, 10, -60, 220, 50),
                  portrait=place(TOP_LEFT, 10, -90, 460, UPRIGHT_CONTROL))


def home(count, titles):
    # Down the left on landscape windows; on portrait ones a list under the tines, scrolled.
    height = len(titles) * (ROW_HEIGHT + ROW_GAP) - ROW_GAP
    songs_top = -160
    songs = [placed(label("SongsTitle", "Songs", 26, place(TOP_LEFT, 10, -114, 270, 46), 0),
                    landscape=place(TOP_LEFT, 10, -114, 220, 46),
                    portrait=place(BOTTOM_LEFT, 10, 584, 345, 46))]
    rows = []
    for i, (title, tines, path) in enumerate(titles):
        song = button(f"Song{i}", f"{title} ({tines})", list_row(i), "LESSON", "Song", i, size=13)
        song["children"].append(tuning_mark(path))
        rows.append(song)
    bottom = songs_top - height + ROW_HEIGHT
    songs.append(scroll_view("SongsList", rows, place(TOP_LEFT, 10, bottom, 270, height),
                             landscape=place(TOP_LEFT, 10, bottom, 220, height),
                             portrait=place(BOTTOM_LEFT, 10, 326, 700, upright_list(3))))
    tall = UPRIGHT_CONTROL
    ui = ui_root("HomeUI", [
        account_slot(),
        *model_buttons(-60),
        placed(button("Settings", "Settings", place(TOP_RIGHT, -220, -60, 200, 50), "SETTINGS"),
               landscape=place(TOP_RIGHT, -230, -60, 220, 50),
               portrait=place(TOP_RIGHT, -210, -90, 200, tall)),
        placed(button("FreePlay", "Free play", place(BOTTOM_RIGHT, -220, 20, 200, 50), "PLAY"),
               landscape=place(BOTTOM_LEFT, 10, 10, 220, 50),
               portrait=place(BOTTOM_RIGHT, -210, 10, 200, tall)),
        placed(keys_label(count), landscape=place(BOTTOM_LEFT, 240, 20, 480, 30),
               portrait=place(TOP, -345, -306, 690, 30)),
        placed(button("Recordings", "Recordings", place(BOTTOM_RIGHT, -440, 20, 200, 50),
                      "RECORDINGS"),
               landscape=place(BOTTOM_RIGHT, -230, 10, 220, 50),
               portrait=place(BOTTOM_LEFT, 10, 10, 200, tall)),
        # Under your songs; up to 3:2 between the account and Settings, clear of the keys' line.
        placed(button("ImportMidi", "Import MIDI", place(TOP_RIGHT, -280, -550, 270, 46),
                      "IMPORT", size=18),
               landscape=place(TOP, -110, -60, 220, 50),
               portrait=place(BOTTOM_LEFT, 260, 10, 200, tall)),
        *songs,
        *user_songs(len(titles)),
    ])
    ui["components"].append({"type": "UserSongList", "fields": {
        "prefix": "UserSong", "slots": USER_SONG_SLOTS, "rows": "HomeUI/YourSongsList",
        "title": "YourSongs"}})
    flow = gesture_flow("HomeFlow", [("model", f"Kalimba{count}")])
    # Portrait: the account, Settings and the models' rows at the top; the songs, your songs and
    # the bottom buttons below.
    model = framed(played_model(count), [285, 10, 285, 70], [218, 10, 218, 10], [0, 640, 0, 346])
    return {"objects": model + [flow, ui]}


def play(count):
    tall = UPRIGHT_CONTROL
    ui = ui_root("PlayUI", [
        back_button(),
        placed(button("Settings", "Settings", place(TOP_RIGHT, -220, -60, 200, 50), "SETTINGS"),
               portrait=place(TOP_RIGHT, -220, -100, 200, tall)),
        placed(keys_label(count, 98), landscape=place(BOTTOM_LEFT, 20, 98, 920, 30),
               portrait=place(BOTTOM_LEFT, 10, 210, 700, 30)),
        # Under Settings, beside the instrument; up to 3:2 and upright between Back and Settings.
        placed(button("Recordings", "Recordings", place(TOP_RIGHT, -220, -120, 200, 50),
                      "RECORDINGS"),
               landscape=place(TOP_RIGHT, -440, -60, 200, 50),
               portrait=place(TOP_RIGHT, -440, -100, 200, tall)),
    ])
    flow = gesture_flow("PlayFlow", [("model", f"Kalimba{count}")])
    # The record panel along the bottom (scenes/record_buttons.json), the keys' line above it;
    # upright both taller, the buttons a finger's height.
    model = framed(played_model(count), [0, 138, 0, 70], [0, 138, 0, 70], [0, 250, 0, 110])
    return {"objects": model + [flow, ui]}


def screen_button(kind, screen, tag, name, text, placement, action, row=0, size=20,
                  color=BUTTON):
    """A button whose `kind` component asks the screen component of the same name minus
    "Button", on the object `screen`, for `action` (with `row`)."""
    return {"name": name, "components": [
        {"type": "UiSprite", "fields": dict(placement, color=color)},
        {"type": "UiButton"},
        {"type": kind, "fields": {
            "screen": {"object": screen, "component": kind.removesuffix("Button") + "Screen"},
            "action": action, "row": row}},
        {"type": "ClickAnalytics", "fields": {
            "EventName": "app_button", "EventProperty": "button", "UseValue": 0,
            "PropertyValueString": f"{tag}_{action}"}},
    ], "children": [label("Label", text, size, FILL)]}


# A list's rows, 40 units tall with 6 between; a UiScrollView lays them out and scrolls them.
# Upright, where the 720 units across make a unit half a pixel on a phone, they are 80 units
# tall: 40 pixels, enough for a finger.
ROW_HEIGHT, ROW_GAP, UPRIGHT_ROW_HEIGHT = 40, 6, 80


def list_row(k):
    """Where row k of a list sits before it scrolls: k rows down from the top of its view."""
    top = -k * (ROW_HEIGHT + ROW_GAP)
    return {"anchorMin": [0, 1], "anchorMax": [1, 1], "offsetMin": [0, top - ROW_HEIGHT],
            "offsetMax": [0, top]}


def scroll_view(name, rows, placement, **shapes):
    """A list of `rows` in the rectangle `placement` (and a placement for each shape named),
    scrolled by the wheel, a drag and the keys when there are more than fit."""
    return placed({"name": name, "components": [{"type": "UiScrollView", "fields": dict(
        placement, rowHeight=ROW_HEIGHT, rowGap=ROW_GAP, uprightRowHeight=UPRIGHT_ROW_HEIGHT)}],
        "children": rows}, **shapes)


def list_rows(make, name, prefix, count, top, upright_top, upright_rows):
    """A screen's list `name`: `count` rows of `make` buttons ("select", row k) down from `top`
    (on portrait windows `upright_top`, room for `upright_rows` rows of a finger's height), the
    width of the space left of the actions; inactive until the screen fills them, which makes
    more rows when it has more to show, scrolled through."""
    rows = []
    for k in range(count):
        row = make(f"{prefix}{k}", "", list_row(k), "select", k, size=14)
        row["active"] = False
        rows.append(row)
    height = count * (ROW_HEIGHT + ROW_GAP) - ROW_GAP
    return scroll_view(name, rows, place(TOP_LEFT, 20, top - height + ROW_HEIGHT, 800, height),
                       landscape=place(TOP_LEFT, 20, top - height + ROW_HEIGHT, 520, height),
                       portrait=place(TOP_LEFT, 20, upright_top - upright_list(upright_rows), 680,
                                      upright_list(upright_rows)))


# Upright, where a unit is half a pixel on a phone, a screen's buttons and fields are 80 units
# high, as are its list's rows.
UPRIGHT_CONTROL = 80


def upright_list(rows):
    return rows * (UPRIGHT_ROW_HEIGHT + ROW_GAP) - ROW_GAP


def back_button():
    """Back at the top left; upright as tall as a finger needs."""
    return placed(button("Back", "Back", place(TOP_LEFT, 20, -60, 160, 50), "BACK"),
                  portrait=place(TOP_LEFT, 20, -100, 200, UPRIGHT_CONTROL))


def text_input(me, name, wide, upright, limit, size):
    """A text field at `wide` (on portrait windows at `upright`) writing into its child "Text"."""
    return {"name": name, "components": [
        {"type": "UiSprite", "fields": dict(wide, color=BOX)},
        portrait_at(upright),
        {"type": "UiInput", "fields": {
            "label": {"object": f"{me}/{name}/Text", "component": "UiLabel"},
            "characterLimit": limit}},
        {"type": "UiEventTrigger"}],
        "children": [label("Text", "", size, {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                              "offsetMin": [10, 0], "offsetMax": [-10, 0]}, 0)]}


def recordings_button(name, text, placement, action, row=0, size=20, color=BUTTON):
    return screen_button("RecordingsButton", RECORDINGS, "recordings", name, text, placement,
                         action, row, size, color)


def recordings():
    """The takes, newest first, one a row (RecordingsScreen); the actions on the one chosen at
    the right; its file under the list; a Voice (with a listener of its own) plays it."""
    me = RECORDINGS
    # Upright three rows, so the confirmation under Delete stays inside a 3:4 window (960 units).
    rows = list_rows(recordings_button, "Takes", "Take", TAKE_SLOTS, -130, -190, 3)
    tall = UPRIGHT_CONTROL
    name_input = text_input(me, "NameInput", place(TOP_RIGHT, -400, -200, 380, 46),
                            place(TOP_LEFT, 20, -624, 680, tall), 100, 18)

    def answer(name, text, action, at, **kwargs):
        """Yes or No at the bottom of the question, `at` its left (0) or right (1) end."""
        x = -at * 180
        return placed(recordings_button(name, text, {"anchorMin": [at, 0], "anchorMax": [at, 0],
                                                     "offsetMin": [x, 0],
                                                     "offsetMax": [x + 180, 50]},
                                        action, **kwargs),
                      portrait={"anchorMin": [at, 0], "anchorMax": [at, 0],
                                "offsetMin": [-at * 330, 0], "offsetMax": [330 - at * 330, tall]})
    confirm = {"name": "Confirm", "components": [
        {"type": "UiPanel", "fields": place(TOP_RIGHT, -400, -470, 380, 100)},
        portrait_at(place(TOP_LEFT, 20, -944, 680, tall + 50))],
        "children": [
            label("Question", "", 16, {"anchorMin": [0, 1], "anchorMax": [1, 1],
                                       "offsetMin": [0, -40], "offsetMax": [0, 0]}),
            answer("Yes", "Delete", "yes", 0, color=[0.80, 0.22, 0.20, 1.0]),
            answer("No", "Keep", "no", 1)]}
    children = [
        back_button(),
        placed(label("Title", "Recordings", 30, place(TOP, -200, -60, 400, 50)),
               portrait=place(TOP, -130, -100, 260, tall)),
        placed(label("Empty", "No recordings yet: record in free play or a lesson", 18,
                     place(TOP_LEFT, 20, -130, 800, 40), 0),
               landscape=place(TOP_LEFT, 20, -130, 520, 40),
               portrait=place(TOP_LEFT, 20, -230, 680, 40)),
        rows,
        placed(recordings_button("Play", "Play", place(TOP_RIGHT, -400, -130, 180, 50), "play"),
               portrait=place(TOP_LEFT, 20, -534, 330, tall)),
        placed(recordings_button("Stop", "Stop", place(TOP_RIGHT, -200, -130, 180, 50), "stop"),
               portrait=place(TOP_LEFT, 370, -534, 330, tall)),
        name_input,
        placed(recordings_button("Rename", "Rename", place(TOP_RIGHT, -400, -260, 380, 50),
                                 "rename"),
               portrait=place(TOP_LEFT, 20, -714, 680, tall)),
        placed(recordings_button("Delete", "Delete", place(TOP_RIGHT, -400, -330, 380, 50),
                                 "delete"),
               portrait=place(TOP_LEFT, 20, -804, 680, tall)),
        confirm,
        # Where the host can hand a take over as a download (the web page).
        dict(placed(recordings_button("Download", "Download",
                                      place(TOP_RIGHT, -400, -540, 380, 50), "download"),
                    portrait=place(TOP_LEFT, 20, -970, 680, 50)), active=False),
        placed(label("Where", "", 14, place(BOTTOM_LEFT, 20, 70, 1240, 30), 0),
               landscape=place(BOTTOM_LEFT, 20, 70, 920, 30),
               portrait=place(BOTTOM_LEFT, 20, 70, 680, 30)),
        placed(label("Status", "", 16, place(BOTTOM_LEFT, 20, 26, 1240, 36), 0),
               landscape=place(BOTTOM_LEFT, 20, 26, 920, 36),
               portrait=place(BOTTOM_LEFT, 20, 26, 680, 36)),
    ]
    ui = ui_root(me, children)
    ui["components"] += [
        {"type": "Listener"},
        {"type": "Voice", "fields": {"playOnStart": False, "volume": 1, "spatialBlend": 0}},
        {"type": "RecordingsScreen", "fields": {
            "prefix": "Take", "slots": TAKE_SLOTS, "rows": f"{me}/Takes",
            "MOutputDir": {"m_root": 2, "m_leaf": "recordings"},
            "whereLabel": {"object": f"{me}/Where", "component": "UiLabel"},
            "statusLabel": {"object": f"{me}/Status", "component": "UiLabel"},
            "confirmLabel": {"object": f"{me}/Confirm/Question", "component": "UiLabel"},
            "nameInput": {"object": f"{me}/NameInput", "component": "UiInput"},
            "confirm": f"{me}/Confirm", "downloadButton": f"{me}/Download",
            "empty": f"{me}/Empty",
            "player": {"object": me, "component": "Voice"},
            "color": BUTTON, "chosenColor": CHOSEN}}]
    return {"objects": [ui]}


def midi_button(name, text, placement, action, row=0, size=20):
    return screen_button("MidiImportButton", MIDI_IMPORT, "import", name, text, placement,
                         action, row, size)


def midi_import():
    """The MIDI files of the data folder's midi/, one a row, and a path typed in at the right;
    a click imports one (MidiImportScreen) and the lines at the bottom say what came of it."""
    me = MIDI_IMPORT
    rows = list_rows(midi_button, "Files", "File", MIDI_SLOTS, -170, -200, 4)
    tall = UPRIGHT_CONTROL
    path_input = text_input(me, "PathInput", place(TOP_RIGHT, -400, -220, 380, 46),
                            place(TOP_LEFT, 20, -640 - tall, 680, tall), 400, 16)
    children = [
        back_button(),
        placed(label("Title", "Import MIDI", 30, place(TOP, -200, -60, 400, 50)),
               portrait=place(TOP, -130, -100, 260, tall)),
        placed(label("Folder", "", 14, place(TOP_LEFT, 20, -120, 800, 36), 0),
               landscape=place(TOP_LEFT, 20, -120, 520, 36),
               portrait=place(TOP_LEFT, 20, -150, 680, 36)),
        placed(label("Empty", "No MIDI files here yet: put .mid files in it, or type a path", 16,
                     place(TOP_LEFT, 20, -170, 800, 40), 0),
               landscape=place(TOP_LEFT, 20, -170, 520, 40),
               portrait=place(TOP_LEFT, 20, -240, 680, 40)),
        rows,
        placed(label("PathTitle", "A MIDI file anywhere:", 18,
                     place(TOP_RIGHT, -400, -166, 380, 40), 0),
               portrait=place(TOP_LEFT, 20, -600, 680, 40)),
        path_input,
        placed(midi_button("ImportPath", "Import", place(TOP_RIGHT, -400, -290, 380, 50), "path"),
               portrait=place(TOP_LEFT, 20, -740 - tall, 680, tall)),
        # In place of the path where the host has a file picker (the web page).
        dict(placed(midi_button("Pick", "Choose a MIDI file", place(TOP_RIGHT, -400, -220, 380, 50),
                                "pick"),
                    portrait=place(TOP_LEFT, 20, -740 - tall, 680, tall)), active=False),
        placed(label("Status", "", 16, place(BOTTOM_LEFT, 20, 62, 1240, 36), 0),
               landscape=place(BOTTOM_LEFT, 20, 62, 920, 36),
               portrait=place(BOTTOM_LEFT, 20, 62, 680, 36)),
        placed(label("Summary", "", 9, place(BOTTOM_LEFT, 20, 26, 1240, 30), 0),
               landscape=place(BOTTOM_LEFT, 20, 26, 920, 30),
               portrait=place(BOTTOM_LEFT, 20, 26, 680, 30)),
    ]
    ui = ui_root(me, children)
    ui["components"].append({"type": "MidiImportScreen", "fields": {
        "prefix": "File", "slots": MIDI_SLOTS, "rows": f"{me}/Files",
        "MInputDir": {"m_root": 2, "m_leaf": "midi"},
        "MSongDir": {"m_root": 2, "m_leaf": "songs"},
        "pathInput": {"object": f"{me}/PathInput", "component": "UiInput"},
        "statusLabel": {"object": f"{me}/Status", "component": "UiLabel"},
        "summaryLabel": {"object": f"{me}/Summary", "component": "UiLabel"},
        "folderLabel": {"object": f"{me}/Folder", "component": "UiLabel"},
        "empty": f"{me}/Empty", "pickButton": f"{me}/Pick", "pathTitle": f"{me}/PathTitle",
        "pathButton": f"{me}/ImportPath"}})
    return {"objects": [ui]}


def choice_row(row, y, py, height, wide, upright, title_above, upright_height=50):
    """A panel's row: its title, then a button per choice setting the row's key, at `y` (and on
    portrait windows at `py`, `upright_height` high, the title `title_above` higher). `wide` and
    `upright` are each choice's step and width."""
    title, key, choices = row
    out = [placed(label(f"{key}Label", title, 22, place(CENTRE, -360, y, 200, height), 0),
                  portrait=place(CENTRE, -330, py + title_above, 660, 40))]
    for c, (text, value, default) in enumerate(choices):
        out.append(placed(
            button(f"{key}{value}", text, place(CENTRE, -140 + c * wide[0], y, wide[1], height),
                   "", key, value, default, size=18),
            portrait=place(CENTRE, -330 + c * upright[0], py, upright[1], upright_height)))
    return out


def settings_panel():
    rows = [("Hints", "NotesHints", [("Off", 0, True), ("Numbers", 2, False),
                                     ("Letters", 1, False)]),
            ("Gesture", "Gesture", [("Press", 0, True), ("Swipe", 1, False)]),
            ("Tuning", "Tuning", [("C major", 0, True), ("G major", 1, False),
                                  ("A minor pent.", 2, False)]),
            ("Wait for me", "WaitUser", [("Off", 0, True), ("On", 1, False)])]
    # On portrait windows each row's title goes above its choices, which are a finger's height.
    tall = UPRIGHT_CONTROL
    children = [placed(label("Title", "Settings", 32, place(CENTRE, -380, 186, 760, 56)),
                       portrait=place(CENTRE, -330, 310, 660, 56))]
    for r, row in enumerate(rows):
        children += choice_row(row, 110 - r * 80, 180 - r * 140, 50, (170, 160), (225, 210),
                               tall + 4, tall)
    children.append(placed(button("Back", "Back", place(CENTRE, -100, -230, 200, 50), "BACK"),
                           portrait=place(CENTRE, -105, -360, 210, tall)))
    children.append(placed(button("Sound", "Sound", place(CENTRE, 120, -230, 200, 50), "SOUND"),
                           portrait=place(CENTRE, 120, -360, 210, tall)))
    # The tuning note by note, on a screen of its own.
    children.append(placed(button("TuneTines", "Tine by tine", place(CENTRE, -320, -230, 200, 50),
                                  "TUNE", size=18),
                           portrait=place(CENTRE, -330, -360, 210, tall)))
    return panel("SettingsUI", children, portrait=place(CENTRE, -350, -380, 700, 760))


TUNING = "TuningUI"


def tuning_button(name, text, placement, action, row=0, size=20):
    return screen_button("TuningButton", TUNING, "tuning", name, text, placement, action, row,
                         size)


def tuning_columns(count, rows):
    """Where each tine's column goes with `rows` rows of columns: {tine index: (row, x)}, x the
    column's place in its row counted from the row's middle, in the tines' order on the
    instrument from left to right; the first row takes the left tines."""
    order = sorted(range(count), key=make_models.tine_x)
    per_row = -(-count // rows)
    out = {}
    for rank, k in enumerate(order):
        row, at = divmod(rank, per_row)
        in_row = min(per_row, count - row * per_row)
        out[k] = (row, at - (in_row - 1) / 2)
    return out


# A column's parts from its top (tab number, raise, note, lower), with their heights on wide
# windows and on narrower ones, which stack two rows of columns; the gap between parts.
# Upright the buttons are a finger's height.
TUNING_PARTS = [("Tab", 24, 18, 18), ("Up", 40, 36, UPRIGHT_CONTROL),
                ("Note", 40, 36, UPRIGHT_CONTROL), ("Down", 40, 36, UPRIGHT_CONTROL)]
TUNING_GAP = 3
# The top of the first row of columns, under Back and Reset (upright, under their taller row).
TUNING_TOP = -66
TUNING_UPRIGHT_TOP = -96


def tuning_rows_height(shape):
    """A row of columns' height: shape 0 wide, 1 landscape, 2 portrait."""
    return sum(part[1 + shape] + TUNING_GAP for part in TUNING_PARTS)


def tuning_part(k, part, placement):
    name = f"Tine{k}{part}"
    if part == "Tab":
        return label(name, str(k + 1), 14, placement)
    if part == "Note":
        return tuning_button(name, "", placement, "select", k, 14)
    return tuning_button(name, "+" if part == "Up" else "-", placement, part.lower(), k, 22)


def tuning_screen(count):
    """The model with a column per tine above it (TuningScreen): the tine's tab number, its note
    raised or lowered a semitone by the buttons (or Up and Down on the chosen tine), Reset to the
    model's own tuning. Wide windows take the columns in one row, narrower ones in two."""
    def pitch(width, per_row):
        return min(60, (width - 40) // per_row)
    wide, narrow = tuning_columns(count, 1), tuning_columns(count, 2)
    wide_pitch, narrow_pitch = pitch(1280, count), pitch(720, -(-count // 2))
    landscape_step, upright_step = tuning_rows_height(1), tuning_rows_height(2)

    def at(p, x, top, height, first=TUNING_TOP):
        return place(TOP, x * p - (p - 6) / 2, first + top - height, p - 6, height)

    def bottom_line(name, text, size, y):
        # Centred: a left-aligned text whose first glyph reaches left of its box (the "T" of
        # "Tab 3 plays F4") is drawn as its ellipsis alone.
        narrow = place(BOTTOM, -340, y, 680, 30)
        return placed(label(name, text, size, place(BOTTOM, -620, y, 1240, 30)),
                      landscape=narrow, portrait=narrow)
    columns = []
    for k in range(count):
        top = 0
        landscape_top, upright_top = -narrow[k][0] * landscape_step, -narrow[k][0] * upright_step
        for part, height, landscape_height, upright_height in TUNING_PARTS:
            columns.append(placed(
                tuning_part(k, part, at(wide_pitch, wide[k][1], top, height)),
                landscape=at(narrow_pitch, narrow[k][1], landscape_top, landscape_height),
                portrait=at(narrow_pitch, narrow[k][1], upright_top, upright_height,
                            TUNING_UPRIGHT_TOP)))
            top -= height + TUNING_GAP
            landscape_top -= landscape_height + TUNING_GAP
            upright_top -= upright_height + TUNING_GAP
    tall = UPRIGHT_CONTROL
    children = [
        placed(button("Back", "Back", place(TOP_LEFT, 20, -60, 160, 50), "BACK"),
               portrait=place(TOP_LEFT, 10, -90, 200, tall)),
        placed(label("Title", "Tuning", 30, place(TOP, -130, -60, 260, 50)),
               portrait=place(TOP, -130, -75, 260, 50)),
        placed(tuning_button("Reset", "Reset", place(TOP_RIGHT, -220, -60, 200, 50), "reset"),
               portrait=place(TOP_RIGHT, -210, -90, 200, tall)),
        bottom_line("Status", "", 16, 40),
        bottom_line("Help", "Up, Down: the chosen tine a semitone up, down; Left, Right: the next",
                    14, 8),
        *columns,
    ]
    ui = ui_root(TUNING, children)
    ui["components"].append({"type": "TuningScreen", "fields": {
        "prefix": "Tine", "model": {"object": f"Kalimba{count}", "component": "NoteController"},
        "statusLabel": {"object": f"{TUNING}/Status", "component": "UiLabel"},
        "color": BUTTON, "chosenColor": CHOSEN}})
    flow = gesture_flow("TuningFlow", [("model", f"Kalimba{count}")])
    # The tines below the columns, above the two lines at the bottom.
    wide_top = -TUNING_TOP + tuning_rows_height(0) + 4
    landscape_top = -TUNING_TOP + 2 * landscape_step + 4
    upright_top = -TUNING_UPRIGHT_TOP + 2 * upright_step + 4
    model = framed(played_model(count), [0, 72, 0, wide_top], [0, 72, 0, landscape_top],
                   [0, 72, 0, upright_top])
    return {"objects": model + [flow, ui]}


def panel(root, children, components=(), portrait=None):
    """The modal box of a panel over a screen, with its children."""
    box = {"name": "Box", "components": [
        {"type": "UiSprite", "fields": dict(place(CENTRE, -400, -260, 800, 520), color=BOX)},
        *components], "children": children}
    if portrait:
        placed(box, portrait=portrait)
    # The backdrop takes the pointer, so nothing below the panel can be pressed.
    backdrop = {"name": "Backdrop", "components": [
        {"type": "UiSprite", "fields": dict(FILL, color=[0.0, 0.0, 0.0, 0.5])},
        {"type": "UiButton"}]}
    return {"objects": [ui_root(root, [backdrop, box], order=50)]}


# Voices the sound panel offers at most: the synthesised tine and five more.
VOICE_SLOTS = 6


def voice_button(slot, placement):
    return {"name": f"Voice{slot}", "components": [
        {"type": "UiSprite", "fields": dict(placement, color=BUTTON)},
        {"type": "UiButton"},
        {"type": "VoiceButton", "fields": {"slot": slot, "color": BUTTON, "chosenColor": CHOSEN}},
        {"type": "ClickAnalytics", "fields": {
            "EventName": "app_button", "EventProperty": "button", "UseValue": 0,
            "PropertyValueString": f"Voice{slot}"}},
    ], "children": [label("Label", "", 16, FILL)]}


def sound_panel():
    box = "SoundUI/Box"
    # On upright windows each row's title goes above its choices, as on the settings panel, and
    # every control is a finger's height.
    tall = UPRIGHT_CONTROL
    children = [placed(label("Title", "Sound", 30, place(CENTRE, -380, 200, 760, 50)),
                       portrait=place(CENTRE, -330, 410, 660, 50)),
                placed(label("VoiceLabel", "Voice", 22, place(CENTRE, -360, 140, 200, 45), 0),
                       portrait=place(CENTRE, -330, 364, 660, 40))]
    for slot in range(VOICE_SLOTS):
        row, column = divmod(slot, 3)
        children.append(placed(
            voice_button(slot, place(CENTRE, -140 + column * 170, 140 - row * 50, 160, 45)),
            portrait=place(CENTRE, -330 + column * 225, 278 - row * 86, 210, tall)))
    # A voice by its path: typed, then Use; the line below says what plays or why not.
    children.append(placed(label("FileLabel", "File", 22, place(CENTRE, -360, 35, 200, 45), 0),
                           portrait=place(CENTRE, -330, 146, 660, 40)))
    children.append(placed({"name": "File", "components": [
        {"type": "UiSprite", "fields": dict(place(CENTRE, -140, 35, 390, 45), color=PANEL)},
        {"type": "UiInput", "fields": {
            "label": {"object": f"{box}/File/Text", "component": "UiLabel"},
            "characterLimit": 1024}},
    ], "children": [label("Text", "", 16, {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                           "offsetMin": [10, 0], "offsetMax": [-10, 0]}, 0)]},
        portrait=place(CENTRE, -330, 60, 520, tall)))
    children.append(placed({"name": "UseFile", "components": [
        {"type": "UiSprite", "fields": dict(place(CENTRE, 260, 35, 110, 45), color=BUTTON)},
        {"type": "UiButton"},
        {"type": "VoiceFileButton", "fields": {
            "input": {"object": f"{box}/File", "component": "UiInput"},
            "status": {"object": f"{box}/FileStatus", "component": "UiLabel"}}},
    ], "children": [label("Label", "Use", 18, FILL)]}, portrait=place(CENTRE, 200, 60, 130, tall)))
    children.append(placed(label("FileStatus", "", 14, place(CENTRE, -360, 5, 730, 25), 0),
                           portrait=place(CENTRE, -330, 24, 660, 30)))
    rows = [("Volume", "Volume", [("25 %", 25, False), ("50 %", 50, False), ("75 %", 75, False),
                                  ("100 %", 100, True)]),
            ("Room", "Room", [("Off", 0, True), ("Small", 25, False), ("Medium", 50, False),
                              ("Large", 100, False)])]
    for r, row in enumerate(rows):
        children += choice_row(row, -55 - r * 60, -100 - r * 124, 45, (130, 120), (167, 157),
                               tall + 4, tall)
    children.append(placed(button("Back", "Back", place(CENTRE, -100, -235, 200, 45), "BACK"),
                           portrait=place(CENTRE, -100, -320, 200, tall)))
    return panel("SoundUI", children, [{"type": "SoundPanel"}],
                 portrait=place(CENTRE, -350, -480, 700, 960))


def lesson_screen(content):
    scene = make_lesson.scene(content)
    objects = [o for o in scene["objects"] if o["name"] != make_lesson.FLOW]
    for o in objects:
        if o["name"].startswith("Kalimba"):
            o["components"].append({"type": "NoteRecorder"})
    objects[0]["components"].append({"type": "MuliTouchOn"})
    run = LESSON_FLOW

    def at(x, y, w, h, lx, ly, lw, px, py, pw, ph=None):
        """Wide: the column at the left; landscape: a narrower column; portrait: rows on top,
        `ph` high (a button a finger's height), else `h`."""
        return place(TOP_LEFT, x, y, w, h), dict(
            landscape=place(TOP_LEFT, lx, ly, lw, h),
            portrait=place(TOP_LEFT, px, py, pw, ph or h))

    def control(make, *args, where, **kwargs):
        placement, shapes = where
        # A label's placement follows its font size, a button's its text.
        at = 3 if make in (label, speed_button) else 2
        return placed(make(*args[:at], placement, *args[at:], **kwargs), **shapes)
    # Upright: six rows of controls a finger's height, a row's title centred on it.
    tall = UPRIGHT_CONTROL
    rows = [-100 - r * (tall + 6) for r in range(6)]
    controls = [
        control(button, "Back", "Back", "BACK", where=at(20, -60, 250, 50, 10, -60, 220, 10,
                                                         rows[0], 200, tall)),
        control(button, "Play", "Play", "PLAY", runner=run,
                where=at(20, -130, 250, 50, 10, -120, 220, 10, rows[1], 226, tall)),
        control(button, "Preview", "Preview", "PREVIEW", runner=run,
                where=at(20, -190, 250, 50, 10, -176, 220, 247, rows[1], 226, tall)),
        control(button, "Stop", "Stop", "STOP", runner=run,
                where=at(20, -250, 250, 50, 10, -232, 220, 484, rows[1], 226, tall)),
        control(label, "WaitTitle", "Wait for me", 20, 0,
                where=at(20, -310, 250, 40, 10, -282, 220, 10, rows[2] + 20, 200)),
        control(button, "WaitOff", "Off", "APPLY", "WaitUser", 0, True, run,
                where=at(20, -360, 120, 46, 10, -328, 105, 220, rows[2], 240, tall)),
        control(button, "WaitOn", "On", "APPLY", "WaitUser", 1, False, run,
                where=at(150, -360, 120, 46, 125, -328, 105, 470, rows[2], 240, tall)),
        control(label, "GestureTitle", "Gesture", 20, 0,
                where=at(20, -410, 250, 40, 10, -378, 220, 10, rows[3] + 20, 200)),
        control(button, "Press", "Press", "APPLY", "Gesture", 0, True, run,
                where=at(20, -460, 120, 46, 10, -424, 105, 220, rows[3], 240, tall)),
        control(button, "Swipe", "Swipe", "APPLY", "Gesture", 1, False, run,
                where=at(150, -460, 120, 46, 125, -424, 105, 470, rows[3], 240, tall)),
        control(label, "HintsTitle", "Hints", 20, 0,
                where=at(20, -510, 250, 40, 10, -474, 220, 10, rows[4] + 20, 200)),
        control(button, "HintsOff", "Off", "HINTS", "NotesHints", 0, True, run, 16,
                where=at(20, -560, 80, 46, 10, -520, 70, 220, rows[4], 160, tall)),
        control(button, "HintsNumbers", "1 2 3", "HINTS", "NotesHints", 2, False, run, 16,
                where=at(105, -560, 80, 46, 85, -520, 70, 385, rows[4], 160, tall)),
        control(button, "HintsLetters", "C D E", "HINTS", "NotesHints", 1, False, run, 16,
                where=at(190, -560, 80, 46, 160, -520, 70, 550, rows[4], 160, tall)),
        placed(button("Settings", "Settings", place(TOP_RIGHT, -220, -60, 200, 50), "SETTINGS"),
               landscape=place(TOP_RIGHT, -230, -60, 220, 50),
               portrait=place(TOP_RIGHT, -210, rows[0], 200, tall)),
        placed(button("Recordings", "Recordings", place(TOP_RIGHT, -220, -120, 200, 50),
                      "RECORDINGS"),
               landscape=place(TOP_RIGHT, -230, -120, 220, 50),
               portrait=place(TOP_LEFT, 260, rows[0], 200, tall)),
        control(speed_button, "Slower", "-", -5,
                where=at(20, -612, 40, 44, 10, -572, 35, 10, rows[5], 200, tall)),
        control(label, "Speed", "Speed 100%", 16, 1,
                where=at(62, -612, 166, 44, 47, -572, 146, 220, rows[5] + 20, 240)),
        control(speed_button, "Faster", "+", 5,
                where=at(230, -612, 40, 44, 195, -572, 35, 470, rows[5], 240, tall)),
    ] + lesson_status() + score_board()
    # The record panel is a strip along the bottom (scenes/record_buttons.json).
    # Upright the record panel is 200 units high.
    # Under the song's title and progress, which a model framed by its height would reach.
    framed(objects, [275, 98, 275, 100], [218, 98, 218, 100], [0, 210, 0, 622])
    targets = [("player", make_lesson.PLAYER)] + [
        (f"k{n}", f"Kalimba{n}") for n in make_models.MODELS]
    return {"objects": objects + [gesture_flow(run, targets), ui_root("LessonUI", controls)]}


def speed_button(name, text, change, placement):
    """A step of the practice speed, shown on the "Speed" label beside it."""
    return {"name": name, "components": [
        {"type": "UiSprite", "fields": dict(placement, color=BUTTON)},
        {"type": "UiButton"},
        {"type": "SpeedButton", "fields": {
            "player": {"object": make_lesson.PLAYER, "component": "TabsController"},
            "label": {"object": "LessonUI/Speed", "component": "UiLabel"}, "change": change}},
        {"type": "ClickAnalytics", "fields": {
            "EventName": "app_button", "EventProperty": "button", "UseValue": 0,
            "PropertyValueString": f"Speed{change:+d}"}},
    ], "children": [label("Label", text, 24, FILL)]}


def score_board():
    """The end of a lesson: a box over the tines with the first pass's score and the song's best,
    hidden until the pass is scored; on upright windows it sits lower, clear of the controls."""
    def ref(name, kind):
        return {"object": f"LessonUI/ScoreBox/{name}", "component": kind}
    lines = [("Heading", 24, 100), ("Counts", 20, 58), ("Misses", 20, 24), ("Summary", 18, -10),
             ("Best", 18, -44)]
    children = [label(name, "", size, place(CENTRE, -230, y, 460, 34 if size < 24 else 44))
                for name, size, y in lines]
    children.append(button("Close", "Close", place(CENTRE, -80, -130, 160, 50)))
    # Narrow enough to sit between the columns of controls on 4:3 windows.
    box = placed({"name": "ScoreBox", "components": [
        {"type": "UiSprite", "fields": dict(place(CENTRE, -240, -150, 480, 310), color=BOX)},
        {"type": "UiButton"}], "children": children},
        portrait=place(CENTRE, -240, -230, 480, 310))
    board = {"name": "ScoreBoard", "components": [{"type": "LessonScoreBoard", "fields": {
        "player": {"object": make_lesson.PLAYER, "component": "TabsController"},
        "box": "LessonUI/ScoreBox", "heading": ref("Heading", "UiLabel"),
        "counts": ref("Counts", "UiLabel"), "misses": ref("Misses", "UiLabel"),
        "summary": ref("Summary", "UiLabel"),
        "best": ref("Best", "UiLabel"), "close": ref("Close", "UiButton")}}]}
    return [box, board]


def lesson_status():
    """The song's title and where it is, above the tines; the status marks Play or Preview while
    that mode plays."""
    def ref(name, kind):
        return {"object": f"LessonUI/{name}", "component": kind}
    # Between the controls' column and Settings; on upright windows under the rows of controls.
    title = placed(label("SongTitle", "", 28, place(TOP, -330, -54, 660, 48)),
                   landscape=place(TOP, -235, -54, 470, 48),
                   portrait=place(TOP, -340, -576, 680, 48))
    title["components"].append({"type": "LessonStatus", "fields": {
        "player": {"object": make_lesson.PLAYER, "component": "TabsController"},
        "title": ref("SongTitle", "UiLabel"), "progress": ref("SongProgress", "UiLabel"),
        "playButton": ref("Play", "UiSprite"), "previewButton": ref("Preview", "UiSprite"),
        "color": BUTTON, "chosenColor": CHOSEN}})
    progress = placed(label("SongProgress", "", 20, place(TOP, -330, -90, 660, 34)),
                      landscape=place(TOP, -235, -90, 470, 34),
                      portrait=place(TOP, -340, -612, 680, 34))
    return [title, progress]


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
                      {"name": "Tuning", "type": "integer", "value": 0},
                      {"name": "NotesHints", "type": "integer", "value": 0}],
        "states": [state("Start", [action("NoteGesture", target="model", noteEnum="Gesture"),
                                   action("TuneModel", target="model", tuning="Tuning"),
                                   action("TineHints", target="model", hints="NotesHints")]),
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
    # Settings changed mid-song (here, or on the settings panel over the lesson) apply in place:
    # the song keeps its place and its markers.
    events = [("PLAY", "Playing"), ("PREVIEW", "Previewing"), ("STOP", "Stopped"),
              ("APPLY", "Apply"), ("HINTS", "Apply"), ("RESUMED", "Resume")]
    gestures = [action("NoteGesture", target=f"k{n}", noteEnum="Gesture")
                for n in make_models.MODELS]
    tunings = [action("TuneModel", target=f"k{n}", tuning="Tuning") for n in make_models.MODELS]
    settings = action("TabsSettings", target="player", isPreview="no", waitUser="WaitUser")
    hints = action("TabsHints", target="player")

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
            # The song is chosen, with the stored choices, as the screen opens; it waits for
            # Play or Preview.
            state("Start", [action("AddUserSongs", target="player"),
                            action("TabsChangeTrack", target="player", trackId="Song"),
                            settings, *gestures, *tunings, hints, play_mode("no", "no")]),
            state("Lesson"),
            state("Playing", [play_mode("no", "yes")]),
            state("Previewing", [play_mode("yes", "yes")]),
            state("Stopped", [play_mode("no", "no")]),
            state("Apply", [settings, *gestures, hints]),
            state("Resume", [settings, *gestures, *tunings, hints]),
        ]}}


def app_graph():
    home = f"scenes/home{{Model:{DEFAULT_MODEL}}}.json"

    def show(name, scene, overlays=(), over=False):
        return action("ShowScreen", screen=name, scene=scene, overlays=list(overlays), over=over)

    def state(name, actions, transitions):
        return {"name": name, "actions": actions, "transitions": all_events(transitions)}
    settings = show("settings", "scenes/settings.json", over=True)
    sound = show("sound", "scenes/sound.json", over=True)
    tuning = show("tuning", f"scenes/tuning{{Model:{DEFAULT_MODEL}}}.json")
    return {"type": "StateGraph", "fields": {
        "start": "Home",
        "variables": [],
        "states": [
            state("Home", [show("home", home, ["scenes/ornament.json"])],
                  [("HOME", "Home"), ("PLAY", "Play"), ("LESSON", "Lesson"),
                   ("SETTINGS", "HomeSettings"), ("ACCOUNT", "Account"), ("BACK", "Quit"),
                   ("RECORDINGS", "Recordings"), ("IMPORT", "Import")]),
            state("Play", [show("play", f"scenes/play{{Model:{DEFAULT_MODEL}}}.json",
                                [RECORD_BUTTONS])],
                  [("BACK", "Home"), ("HOME", "Home"), ("SETTINGS", "PlaySettings"),
                   ("RECORDINGS", "Recordings")]),
            state("Lesson", [show("lesson", "scenes/lesson_screen.json", [RECORD_BUTTONS])],
                  [("BACK", "Home"), ("HOME", "Home"), ("SETTINGS", "LessonSettings"),
                   ("RECORDINGS", "Recordings")]),
            state("Recordings", [show("recordings", "scenes/recordings.json")],
                  [("BACK", "Home"), ("HOME", "Home")]),
            state("Import", [show("import", "scenes/import_midi.json")],
                  [("BACK", "Home"), ("HOME", "Home")]),
            state("HomeSettings", [settings], [("BACK", "Home"), ("SOUND", "HomeSound"),
                                                 ("TUNE", "HomeTuning")]),
            state("PlaySettings", [settings], [("BACK", "Play"), ("SOUND", "PlaySound"),
                                                 ("TUNE", "PlayTuning")]),
            state("LessonSettings", [settings], [("BACK", "Lesson"), ("SOUND", "LessonSound"),
                                                 ("TUNE", "LessonTuning")]),
            # The tuning screen replaces the screen below the settings; back loads that again.
            state("HomeTuning", [tuning], [("BACK", "Home"), ("HOME", "Home")]),
            state("PlayTuning", [tuning], [("BACK", "Play"), ("HOME", "Home")]),
            state("LessonTuning", [tuning], [("BACK", "Lesson"), ("HOME", "Home")]),
            state("HomeSound", [sound], [("BACK", "HomeSettings")]),
            state("PlaySound", [sound], [("BACK", "PlaySettings")]),
            state("LessonSound", [sound], [("BACK", "LessonSettings")]),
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
        make_models.write(os.path.join(scenes, f"tuning{n}.json"), tuning_screen(n))
    make_models.write(os.path.join(scenes, "settings.json"), settings_panel())
    make_models.write(os.path.join(scenes, "sound.json"), sound_panel())
    make_models.write(os.path.join(scenes, "recordings.json"), recordings())
    make_models.write(os.path.join(scenes, "import_midi.json"), midi_import())
    make_models.write(os.path.join(scenes, "lesson_screen.json"), lesson_screen(content))
    make_models.write(os.path.join(graphs, "app.json"), app_graph())
    make_models.write(os.path.join(graphs, "model_screen.json"), model_graph())
    make_models.write(os.path.join(graphs, "lesson_screen.json"), lesson_graph())
    make_models.write(os.path.join(graphs, "account_slot.json"), account_slot_graph())


if __name__ == "__main__":
    main()
