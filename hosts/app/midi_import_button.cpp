/*
 * Hands a click to the import screen's act, with the action and row set beforehand; when the
 * handle leads to no screen, the click does nothing.
 */
#include "hosts/app/midi_import_button.h"

#include "hosts/app/midi_import_screen.h"
#include "platform/data/component_types.h"

namespace kalimba::app {

void MidiImportButton::registerType() {
  ComponentTypes::add<MidiImportButton>("MidiImportButton")
      .field("screen", &MidiImportButton::screen)
      .field("action", &MidiImportButton::action)
      .field("row", &MidiImportButton::row);
}

void MidiImportButton::onClick() {
  if (MidiImportScreen* s = screen.get())
    s->act(action, row);
}

} // namespace kalimba::app
