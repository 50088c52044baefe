/*
 * Registers the line material's colour and width under the names by which records store them.
 */
#include "platform/render/line_material.h"

#include "platform/data/field_traits.h"
#include "platform/data/record_types.h"

namespace kalimba {

void LineMaterial::registerType() {
  RecordTypes::add<LineMaterial>("LineMaterial")
      .field("color", &LineMaterial::color)
      .field("width", &LineMaterial::width);
}

} // namespace kalimba
