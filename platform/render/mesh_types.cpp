/*
 * Maps mesh names to build functions in one process-wide list. Lookup returns the first match in
 * registration order, so an exact name must be added before a wildcard that covers it.
 */
#include "platform/render/mesh_types.h"

#include <utility>
#include <vector>

namespace kalimba {

namespace {

struct Entry {
  std::string name;
  MeshTypes::Build build;
};

std::vector<Entry>& entries() {
  static std::vector<Entry> list;
  return list;
}

bool matches(const std::string& pattern, std::string_view name) {
  // "numbers*" compares seven characters, so "numbers" itself matches too, but "number" does not.
  if (!pattern.empty() && pattern.back() == '*')
    return name.substr(0, pattern.size() - 1) ==
           std::string_view(pattern).substr(0, pattern.size() - 1);
  return name == pattern;
}

} // namespace

void MeshTypes::add(std::string name, Build build) {
  for (Entry& e : entries()) {
    if (e.name == name) {
      e.build = build;
      return;
    }
  }
  entries().push_back({std::move(name), build});
}

MeshTypes::Build MeshTypes::find(std::string_view name) {
  for (const Entry& e : entries())
    if (matches(e.name, name))
      return e.build;
  return nullptr;
}

} // namespace kalimba
