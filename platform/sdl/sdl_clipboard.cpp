#include "platform/sdl/sdl_clipboard.h"

#include <string>

#include <SDL.h>

namespace kalimba {

std::string SdlClipboard::text() {
  char* held = SDL_GetClipboardText(); // "" when there is none or it cannot be read
  std::string out = held ? held : "";
  SDL_free(held);
  return out;
}

void SdlClipboard::setText(std::string_view text) {
  const std::string copy(text);
  SDL_SetClipboardText(copy.c_str());
}

} // namespace kalimba
