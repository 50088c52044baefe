#pragma once

#include "platform/physics/box_volume.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {

class NoteBehaviour;

// An extra hit volume that stands for a tine in ray routing. Several may stand for one tine.
class NoteProxy : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerInstrumentTypes()
  // calls it once.
  static void registerType();

  static constexpr int kExecutionOrder = -30;

  // The tine it stands for; set by whoever makes the proxy.
  Handle<NoteBehaviour> behaviour;

  // The box volume on the proxy's own object, looked up when the proxy is created.
  BoxVolume* m_Collider() const { return collider_.get(); }

protected:
  void onCreated() override;

private:
  Handle<BoxVolume> collider_;
};

} // namespace kalimba
