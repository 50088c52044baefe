/*
 * Composes the text of an editor-data error at construction and keeps the location and the bare
 * reason beside it.
 */
#include "platform/data/data_error.h"

namespace kalimba {

namespace {

// Empty parts leave no trace: file "a.json" with field "speed" and no object gives "a.json: field
// 'speed': " and then the reason.
std::string message(const DataLocation& where, const std::string& what) {
  std::string text = where.file.empty() ? std::string() : where.file + ": ";
  if (!where.object.empty())
    text += "object '" + where.object + "': ";
  if (!where.field.empty())
    text += "field '" + where.field + "': ";
  return text + what;
}

} // namespace

DataError::DataError(DataLocation where, const std::string& what)
    : std::runtime_error(message(where, what)), where_(std::move(where)), reason_(what) {}

DataError::DataError(const std::string& file, int line, int column, const std::string& what)
    : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                         what),
      where_{file, "", ""}, reason_(what) {}

} // namespace kalimba
