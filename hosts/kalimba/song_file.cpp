/*
 * Lets a song be kept at any path by using the asset store for reading and the field list
 * registered for Tabs for writing.
 */
#include "hosts/kalimba/song_file.h"

#include <filesystem>
#include <stdexcept>

#include "platform/data/asset_types.h"
#include "platform/data/assets.h"
#include "platform/data/data_context.h"
#include "platform/data/data_document.h"
#include "platform/data/data_error.h"
#include "platform/data/file_ops.h"

namespace kalimba::host {

std::shared_ptr<Tabs> readSongFile(const std::string& path) {
  const std::filesystem::path p = std::filesystem::absolute(path);
  const std::string name = p.filename().string();
  try {
    // The store is opened on the file's own folder and asked for the bare name.
    return Assets(p.parent_path()).load<Tabs>(name);
  } catch (const DataError& e) {
    // The asset store names the file within its folder; say it as the user did.
    std::string what = e.what();
    // Only a name at the very start is replaced: for songs/a.json, "a.json: bad" becomes
    // "songs/a.json: bad".
    if (what.starts_with(name))
      what.replace(0, name.size(), path);
    throw std::runtime_error(what);
  }
}

void writeSongFile(const std::string& path, const Tabs& song) {
  // The result is used without a check, so Tabs has to be registered before this runs.
  const AssetTypes::Type* type = AssetTypes::find(typeid(Tabs));
  DataDocument doc;
  WriteContext context(path);
  DataOut root = doc.root(context);
  root.member("type").setString(type->name);
  DataOut fields = root.member("fields");
  type->fields.write(fields, &song);
  // Reached only once the whole document is built, so an error while writing fields leaves an
  // existing file untouched.
  writeFileAtomically(path, doc.dump());
}

} // namespace kalimba::host
