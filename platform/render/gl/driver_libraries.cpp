#include "platform/render/gl/driver_libraries.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>

namespace kalimba {

std::vector<std::string> loadedLibraries() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        if (info->dlpi_name && info->dlpi_name[0] != '\0')
          static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
        return 0;
      },
      &names);
  std::sort(names.begin(), names.end());
  return names;
}

void keepLoadedSince(const std::vector<std::string>& before) {
  // A handle of our own that is never closed, and the flag for good measure.
  for (const std::string& name : loadedLibraries())
    if (!std::binary_search(before.begin(), before.end(), name))
      (void)dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace kalimba
