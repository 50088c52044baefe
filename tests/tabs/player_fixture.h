#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/audio.h"
#include "platform/data/file_ops.h"
#include "platform/data/settings_store.h"
#include "platform/input/screen.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/property_id.h"
#include "tabs/tab_view.h"
#include "tabs/tabs.h"
#include "tabs/tabs_controller.h"
#include "tabs/tabs_types.h"
#include "tests/support/temp_folder.h"
#include "tests/support/world_fixture.h"

namespace kalimba::testing {

// A song of plain steps, one tab number list per step.
inline std::shared_ptr<Tabs> Song(std::vector<std::vector<std::int32_t>> steps, int notes = 4,
                                  float tempo = 0.5f) {
  auto song = std::make_shared<Tabs>();
  song->totalNotes = notes;
  song->Tempo(tempo);
  for (auto& numbers : steps)
    song->tabs.push_back(TabInfo{std::move(numbers), false, 0, false});
  return song;
}

// Instrument models of the given tine counts, each with its number and label overlay, and a player
// with an inactive marker template (a TabView with a MeshRenderer child) under its own root. Tine i
// of a model stands at x = 3 i; its Bone is 2 above the tine and its EndBone 4 below the Bone.
// Frames are 1/64 s. The default tempo 0.5 makes a plain step 0.25 s, 16 frames.
class PlayerFixture : public WorldFixture {
protected:
  struct Model {
    NoteController* ctrl = nullptr;
    SceneObject* num = nullptr;
    SceneObject* lbl = nullptr;
    std::vector<NoteBehaviour*> tines;
  };

  PlayerFixture() {
    registerTabsTypes();
    world().state<Screen>() = Screen{800, 600};
    TabsController::UseSettings(world(), settings);
  }

  // `setup` runs inside the load with the player's fields at their defaults plus the songs.
  void build(std::vector<std::shared_ptr<Tabs>> songs, std::vector<int> tineCounts = {4},
             const std::function<void(TabsController&)>& setup = {}, bool playerActive = true) {
    world().loadScene("lesson", [&](Scene&) {
      SceneObject& cam = world().createObject("camera");
      Camera& camera = cam.addComponent<Camera>();
      cam.addComponent<Listener>();
      for (int n : tineCounts)
        models[n] = makeModel(n, camera);
      SceneObject& p = world().createObject("player");
      player = &p.addComponent<TabsController>();
      SceneObject& markers = world().createObject("markers");
      SceneObject& marker = world().createObject("marker");
      SceneObject& mesh = world().createObject("mesh", &marker);
      TabView& view = marker.addComponent<TabView>();
      view.renderer = &mesh.addComponent<MeshRenderer>();
      marker.setActive(false);
      player->tabs = std::move(songs);
      player->root = &markers;
      player->templateView = &view;
      for (int n : tineCounts)
        player->controllers.push_back({models[n].ctrl, models[n].num, models[n].lbl});
      if (setup)
        setup(*player);
      if (!playerActive)
        p.setActive(false);
    });
    played.clear();
    if (OnNotePlay* e = NoteController::OnNotePlayed(world()))
      e->add([this](int index) { played.push_back(index); });
  }

  // The active markers, in activation order.
  std::vector<TabView*> active() {
    std::vector<TabView*> out;
    for (TabView* v = TabView::ActiveTabViews(world()).first; v; v = v->nextActive())
      out.push_back(v);
    return out;
  }
  std::size_t activeCount() { return TabView::ActiveTabViews(world()).count; }

  // Plays tine i of the active model as a user's touch would.
  void play(int i) { NoteController::ActiveInstance(world())->GetBehaviour(i)->PlayNote(false); }

  // Steps frames until `done` holds (at most `limit` frames); returns the frames stepped.
  int stepUntil(const std::function<bool()>& done, int limit = 2000) {
    int frames = 0;
    while (!done() && frames < limit) {
      step();
      ++frames;
    }
    return frames;
  }

  std::int32_t colorId() const { return PropertyId("_Color"); }

  testing::TempFolder scratch{"kalimba-player"};
  SettingsStore settings{scratch / "no_such_folder" / "settings.txt", FileOps::discarding()};
  std::map<int, Model> models;
  TabsController* player = nullptr;
  std::vector<int> played;

private:
  std::shared_ptr<const Clip> clip() {
    if (!clip_)
      clip_ = Clip::Create("flat", 1, 48000, std::vector<float>(4800, 0.5f));
    return clip_;
  }

  Model makeModel(int n, Camera& camera) {
    Model m;
    SceneObject& root = world().createObject("kalimba" + std::to_string(n));
    m.ctrl = &root.addComponent<NoteController>();
    m.ctrl->NoteNums = n;
    m.ctrl->m_Camera = &camera;
    m.ctrl->m_VolumeCurve = Curve::Constant(1);
    m.ctrl->noteList = std::make_shared<NoteList>();
    for (int i = 0; i < n; ++i) {
      m.ctrl->noteList->notes.push_back(
          std::make_shared<ClipAsset>(ClipAsset{"", 0.5f, 0.0f, clip()}));
      SceneObject& t = world().createObject("tine", &root);
      t.transform().setLocalPosition({static_cast<float>(i) * 3, 0, 90});
      BoxVolume& box = t.addComponent<BoxVolume>();
      box.size = {1, 4, 0.5f};
      NoteBehaviour& tine = t.addComponent<NoteBehaviour>();
      SceneObject& bone = world().createObject("Bone", &t);
      bone.transform().setLocalPosition({0, 2, 0});
      SceneObject& end = world().createObject("EndBone", &bone);
      end.transform().setLocalPosition({0, -4, 0});
      tine.m_Collider = &box;
      tine.Bone = &bone;
      tine.EndBone = &end;
      m.tines.push_back(&tine);
    }
    m.num = &world().createObject("num" + std::to_string(n));
    m.lbl = &world().createObject("lbl" + std::to_string(n));
    m.num->setActive(false);
    m.lbl->setActive(false);
    return m;
  }

  std::shared_ptr<const Clip> clip_;
};

} // namespace kalimba::testing
