/*
 * Resolves a root and a leaf to a folder path and makes that folder on disk. Both creation methods
 * go through GetFullPath, and CreateDirectory only adds logging to TryCreateDirectory. Nothing is
 * cached, so a changed root or leaf counts from the next call.
 */
#include "recording/data_path.h"

#include <exception>
#include <filesystem>

#include "platform/core/log.h"
#include "platform/data/app_folders.h"
#include "platform/data/field_traits.h"
#include "platform/data/record_types.h"

namespace kalimba {

std::string DataPath::GetFullPath() const {
  if (m_root == Root::Absolute)
    return m_leaf;
  if (m_root == Root::Current)
    return m_leaf.empty() ? "." : "./" + m_leaf;
  std::string base;
  switch (m_root) {
  case Root::PersistentData:
    base = AppFolders::current().data().string();
    break;
  case Root::StreamingAssets:
    base = AppFolders::current().content().string();
    break;
  case Root::TemporaryCache:
    base = AppFolders::current().cache().string();
    break;
  case Root::DataPath:
    base = AppFolders::current().installed().string();
    break;
  default:
    break;
  }
  // A leaf with its own leading slash gets no second one: "a" and "/a" both end as base + "/a".
  if (!m_leaf.starts_with('/'))
    base += '/';
  return base + m_leaf;
}

void DataPath::CreateDirectory() const {
  if (std::optional<std::string> error = TryCreateDirectory())
    Log::error(*error);
}

std::optional<std::string> DataPath::TryCreateDirectory() const {
  // The path is built inside the try, so a base folder that cannot be found is returned as text
  // too.
  try {
    std::string path = GetFullPath();
    // An Absolute root with an empty leaf gives an empty path, which counts as success and creates
    // nothing.
    if (!path.empty() && !std::filesystem::is_directory(path))
      std::filesystem::create_directories(path);
  } catch (const std::exception& e) {
    return std::string("Error on directory creation: ") + e.what();
  }
  return std::nullopt;
}

void DataPath::registerType() {
  RecordTypes::add<DataPath>("DataPath")
      .field("m_root", &DataPath::m_root)
      .field("m_leaf", &DataPath::m_leaf);
}

} // namespace kalimba
