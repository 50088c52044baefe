#!/usr/bin/python3
"""Writes the account screen (content/scenes/account.json).

    /usr/bin/python3 tools/accounts/make_account_screen.py [CONTENT_DIR]

The scene is one UI root, "Account", drawn above the app's screens and below the message screens
(sort order 50), its height following the screen's shorter side (UIRootAdjustment, 720 units).
Below it "UserRegistrationScreen" carries the screen component; its panel (hidden until opened)
holds a dimmed backdrop that takes the pointer and a box with the six pages:
  - "First": buttons to the registration and the login pages;
  - "Registration": display name, e-mail, password and confirmation, and a Register button;
  - "Login": e-mail and password, a Log in button and a "Forgot password?" button;
  - "Forgot": e-mail, a Send button and an "I have a code" button;
  - "Reset": the code of the reset mail, the new password and its confirmation, and a Set
    password button (a sent reset mail leads here);
  - "Verify": the code of the mail that confirms a new account's address, a Confirm button and
    a Later one that closes the screen (a registration leads here, and so does opening the
    screen while the signed-in account's address is not confirmed).
Each page but the first has a Back button; the box has a Close button, the error line and the
hint line (tappable: a wrong password's hint opens the forgotten-password page). Every field is
a text input on a sprite, with an event trigger for losing the focus and two markers beside it
(good and wrong, hidden at first). Buttons call the screen's tap handlers through
AccountScreenButton.
"""

import json
import os
import sys

ROOT = "Account"
SCREEN = f"{ROOT}/UserRegistrationScreen"
PANEL = f"{SCREEN}/Panel"
BOX = f"{PANEL}/Box"
BOX_COLOR = [0.16, 0.18, 0.22, 1.0]
FIELD_COLOR = [0.26, 0.28, 0.33, 1.0]
BUTTON = [0.25, 0.55, 0.95, 1.0]
QUIET_BUTTON = [0.30, 0.32, 0.38, 1.0]
TEXT = [1.0, 1.0, 1.0, 1.0]
ERROR = [1.0, 0.45, 0.40, 1.0]
HINT = [0.55, 0.85, 1.0, 1.0]
GOOD = [0.30, 0.80, 0.40, 1.0]
WRONG = [0.90, 0.30, 0.25, 1.0]

TERMS = {
    "emptyFieldTerm": "Please fill in this field.",
    "emptyEmailTerm": "Please enter your e-mail address.",
    "wongEmailFormatTerm": "That does not look like an e-mail address.",
    "userAlreadyRegisteredTerm": "An account with this e-mail address already exists.",
    "userNotRegisteredTerm": "There is no account with this e-mail address.",
    "forgetPasswordTerm": "Wrong password. Forgot it? Tap here.",
    "emailSendTerm": "We sent you a code. Enter it here with your new password.",
    "unknownErrorTerm": "Something went wrong. Please try again.",
    "passwordsNotMatchTerm": "The passwords do not match.",
    "passwordIsWeakTerm": "Please choose a longer password (6 characters or more).",
    "networkConnectionProblemTerm": "Could not reach the server. Please try again.",
    "tooLongTerm": "That is too long. Please shorten it.",
    "tooManyAttemptsTerm": "Too many attempts. Please wait a while and try again.",
    "invalidNameTerm": "Please enter your name.",
    "invalidCodeTerm": "That code is wrong, used or too old. Ask for a new one.",
    "passwordSetTerm": "Your new password is set. Log in with it.",
    "verificationSentTerm": "We sent you a code to confirm your address. Enter it here.",
}

# AccountScreenButton.tap
TAPS = {"registration": 0, "login": 1, "forget": 2, "back": 3, "register": 4, "do_login": 5,
        "send": 6, "close": 7, "reset": 8, "set_password": 9,
        "confirm_email": 10}


def rect(anchor_min, anchor_max, offset_min, offset_max, **fields):
    fields.update({"anchorMin": anchor_min, "anchorMax": anchor_max, "offsetMin": offset_min,
                   "offsetMax": offset_max})
    return fields


def centred(width, height, x=0.0, y=0.0):
    """Anchored to the parent's middle, (x, y) units from it."""
    return rect([0.5, 0.5], [0.5, 0.5], [x - width / 2, y - height / 2],
                [x + width / 2, y + height / 2])


def fill():
    return rect([0, 0], [1, 1], [0, 0], [0, 0])


# Upright (square and narrower) windows put 720 UI units across the short side, half a pixel
# each on a phone: there the box is taller, every field and button a finger's height (80 units)
# and a field's caption above it.
UPRIGHT = 1.0
TALL = 80


def upright(obj, placement):
    """obj with `placement` for its rect on upright windows."""
    obj["components"].append({"type": "UiPlacement",
                              "fields": dict(placement, aspectBelow=UPRIGHT)})
    return obj


def label(name, text, size, placement, color=TEXT, alignment=1, **extra):
    fields = dict(placement, text=text, fontSize=size, color=color, alignment=alignment)
    fields.update(extra)
    return {"name": name, "components": [{"type": "UiLabel", "fields": fields}]}


def button(name, text, tap, placement, color=BUTTON):
    return {"name": name, "components": [
        {"type": "UiSprite", "fields": dict(placement, color=color)},
        {"type": "UiButton"},
        {"type": "AccountScreenButton", "fields": {
            "screen": {"object": SCREEN, "component": "UserRegistrationScreen"},
            "tap": TAPS[tap]}},
    ], "children": [label("Label", text, 22, fill())]}


def field(path, name, caption, y, password=False, upright_y=None):
    """A captioned text input at height y of its page (upright_y on upright windows, its caption
    above it there), with its two markers."""
    me = f"{path}/{name}"
    marker = lambda kind, color: {  # noqa: E731
        "name": kind, "active": False, "components": [
            {"type": "UiSprite", "fields": dict(
                rect([1, 0.5], [1, 0.5], [12, -10], [32, 10]), color=color)}]}
    caption_label = label("Caption", caption, 18, rect([0, 0], [0, 1], [-200, 0], [-12, 0]),
                          alignment=2)
    if upright_y is not None:
        upright(caption_label, rect([0, 1], [1, 1], [0, 4], [0, 36]))
    out = {"name": name, "components": [
        {"type": "UiSprite", "fields": dict(centred(420, 44, 90, y), color=FIELD_COLOR)},
        {"type": "UiInput", "fields": {
            "label": {"object": f"{me}/Text", "component": "UiLabel"},
            "password": password, "characterLimit": 128}},
        {"type": "UiEventTrigger"},
    ], "children": [
        caption_label,
        label("Text", "", 20, rect([0, 0], [1, 1], [12, 0], [-12, 0]), alignment=0),
        marker("Good", GOOD), marker("Wrong", WRONG)]}
    if upright_y is not None:
        upright(out, centred(560, TALL, 0, upright_y))
    return out


def data_field(path):
    return {"input": {"object": path, "component": "UiInput"},
            "eventTrigger": {"object": path, "component": "UiEventTrigger"},
            "goodMarker": f"{path}/Good",
            "wrongMarker": f"{path}/Wrong"}


def page(name, title, children):
    heading = upright(label("Title", title, 30, centred(600, 44, 0, 220)), centred(600, 44, 0, 430))
    return {"name": name, "components": [{"type": "UiPanel", "fields": {"alpha": 0.0}}],
            "children": [heading] + children}


def tall_button(name, text, tap, placement, upright_placement, color=BUTTON):
    return upright(button(name, text, tap, placement, color), upright_placement)


# Upright, the field rows of a page from the top, and its buttons' row at the bottom.
FIELD_ROWS = [310, 180, 50, -80]
BUTTONS_Y = -390


def pages():
    reg = f"{BOX}/Registration"
    login = f"{BOX}/Login"
    forgot = f"{BOX}/Forgot"
    reset = f"{BOX}/Reset"
    verify = f"{BOX}/Verify"
    rows = FIELD_ROWS
    back = lambda: tall_button(  # noqa: E731
        "Back", "Back", "back", centred(160, 52, -150, -200), centred(240, TALL, -150, BUTTONS_Y),
        QUIET_BUTTON)

    def action(name, text, tap):
        return tall_button(name, text, tap, centred(200, 52, 90, -200),
                           centred(280, TALL, 130, BUTTONS_Y))

    def quiet(name, text, tap, y, upright_y):
        return tall_button(name, text, tap, centred(280, 40, 90, y),
                           centred(400, TALL, 0, upright_y), QUIET_BUTTON)

    def text(words, y, upright_y):
        return upright(label("Text", words, 18, centred(720, 32, 0, y)),
                       centred(640, 64, 0, upright_y))
    return [
        page("First", "Your account", [
            text("Keep your songs and settings with your account.", 120, 300),
            tall_button("Register", "Create an account", "registration", centred(320, 60, 0, 20),
                        centred(480, TALL, 0, 120)),
            tall_button("Login", "Log in", "login", centred(320, 60, 0, -60),
                        centred(480, TALL, 0, -20))]),
        page("Registration", "Create an account", [
            field(reg, "Name", "Name", 140, upright_y=rows[0]),
            field(reg, "Email", "E-mail", 80, upright_y=rows[1]),
            field(reg, "Password", "Password", 20, True, upright_y=rows[2]),
            field(reg, "Confirm", "Confirm", -40, True, upright_y=rows[3]),
            action("Register", "Register", "register"), back()]),
        page("Login", "Log in", [
            field(login, "Email", "E-mail", 120, upright_y=rows[0]),
            field(login, "Password", "Password", 60, True, upright_y=rows[1]),
            quiet("Forgot", "Forgot password?", "forget", 0, rows[2]),
            action("Login", "Log in", "do_login"), back()]),
        page("Forgot", "Reset your password", [
            text("We will send you a code to choose a new password with.", 160, 360),
            field(forgot, "Email", "E-mail", 100, upright_y=rows[1]),
            quiet("HaveCode", "I have a code", "reset", 40, rows[2]),
            action("Send", "Send", "send"), back()]),
        page("Reset", "Choose a new password", [
            field(reset, "Code", "Code", 140, upright_y=rows[0]),
            field(reset, "Password", "New password", 80, True, upright_y=rows[1]),
            field(reset, "Confirm", "Confirm", 20, True, upright_y=rows[2]),
            action("SetPassword", "Set password", "set_password"), back()]),
        page("Verify", "Confirm your e-mail", [
            text("The mail we sent to your address holds a code.", 160, 360),
            field(verify, "Code", "Code", 100, upright_y=rows[1]),
            action("Confirm", "Confirm", "confirm_email"),
            tall_button("Later", "Later", "close", centred(160, 52, -150, -200),
                        centred(240, TALL, -150, BUTTONS_Y), QUIET_BUTTON)]),
    ]


def screen():
    fields = dict(TERMS)
    fields.update({
        "mainPanel": {"object": PANEL, "component": "UiPanel"},
        "firstPanel": {"object": f"{BOX}/First", "component": "UiPanel"},
        "registerPanel": {"object": f"{BOX}/Registration", "component": "UiPanel"},
        "loginPanel": {"object": f"{BOX}/Login", "component": "UiPanel"},
        "remindPanel": {"object": f"{BOX}/Forgot", "component": "UiPanel"},
        "resetPanel": {"object": f"{BOX}/Reset", "component": "UiPanel"},
        "verifyPanel": {"object": f"{BOX}/Verify", "component": "UiPanel"},
        "errorLabel": {"object": f"{BOX}/Error", "component": "UiLabel"},
        "hintLabel": {"object": f"{BOX}/Hint", "component": "UiLabel"},
        "hintLabelEventTrigger": {"object": f"{BOX}/Hint", "component": "UiEventTrigger"},
        "regPageUserName": data_field(f"{BOX}/Registration/Name"),
        "regPageUserEmail": data_field(f"{BOX}/Registration/Email"),
        "regPageUserPass": data_field(f"{BOX}/Registration/Password"),
        "regPageUserPassConfirm": data_field(f"{BOX}/Registration/Confirm"),
        "loginPageUserEmail": data_field(f"{BOX}/Login/Email"),
        "loginPageUserPassword": data_field(f"{BOX}/Login/Password"),
        "forgetPassPageUserEmail": data_field(f"{BOX}/Forgot/Email"),
        "resetPageCode": data_field(f"{BOX}/Reset/Code"),
        "resetPagePass": data_field(f"{BOX}/Reset/Password"),
        "resetPagePassConfirm": data_field(f"{BOX}/Reset/Confirm"),
        "verifyPageCode": data_field(f"{BOX}/Verify/Code"),
    })
    error = upright(label("Error", "", 18, centred(640, 30, 0, -130), ERROR, visible=False),
                    centred(640, 60, 0, -250))
    hint = upright(label("Hint", "", 18, centred(640, 30, 0, -130), HINT, visible=False),
                   centred(640, 60, 0, -250))
    hint["components"].append({"type": "UiEventTrigger"})
    close = tall_button("Close", "X", "close", rect([1, 1], [1, 1], [-56, -56], [-12, -12]),
                        rect([1, 1], [1, 1], [-92, -92], [-12, -12]), QUIET_BUTTON)
    box = {"name": "Box", "components": [
        {"type": "UiSprite", "fields": dict(centred(760, 560), color=BOX_COLOR)},
        # Narrower on square and upright windows, which are 720 UI units across.
        {"type": "UiPlacement", "fields": dict(centred(700, 940), aspectBelow=UPRIGHT)}],
        "children": pages() + [error, hint, close]}
    backdrop = {"name": "Backdrop", "components": [
        {"type": "UiSprite", "fields": {"color": [0.0, 0.0, 0.0, 0.6]}},
        {"type": "UiButton"}]}
    panel = {"name": "Panel", "components": [{"type": "UiPanel", "fields": {"alpha": 0.0}}],
             "children": [backdrop, box]}
    return {"name": "UserRegistrationScreen", "components": [
        {"type": "UserRegistrationScreen", "fields": fields}], "children": [panel]}


def scene():
    root = {"name": ROOT, "components": [
        {"type": "UiRoot", "fields": {"manualHeight": 720, "sortOrder": 50}},
        {"type": "UIRootAdjustment", "fields": {"targetHeight": 720}}],
        "children": [screen()]}
    return {"objects": [root]}


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "content")
    path = os.path.join(content, "scenes", "account.json")
    with open(path, "w", encoding="utf-8") as out:
        json.dump(scene(), out, indent=2)
        out.write("\n")
    print(path)


if __name__ == "__main__":
    main()
