/*
 * Loads trees of scene objects from a data document into a World and writes them back as text.
 * Reading takes two passes: the first creates every object and component, the second fills in
 * component fields, so a field may refer to something that stands later in the file. Writing needs
 * one pass, since the objects exist and a reference is just a path computed from the saved roots.
 * References in both directions count from the file's own roots, and a read that throws destroys
 * the roots it had created.
 */
#include "platform/data/scene_file.h"

#include <map>
#include <unordered_map>

#include "platform/data/assets.h"
#include "platform/data/component_types.h"
#include "platform/data/data_document.h"
#include "platform/data/field_traits.h"
#include "platform/data/file_ops.h"
#include "platform/data/object_path.h"

namespace kalimba {

namespace {

// Destroyed roots stay out of the file, and so out of the indices that tell same-named roots
// apart.
std::vector<SceneObject*> rootsOf(const Scene& scene) {
  std::vector<SceneObject*> roots;
  for (std::size_t i = 0; i < scene.rootCount(); ++i)
    if (!scene.root(i)->isDestroyed())
      roots.push_back(scene.root(i));
  return roots;
}

// The path segments of the objects in one JSON array of siblings, with indices where names
// repeat.
std::vector<std::string> siblingSegments(const DataNode& list, std::vector<std::string>& names) {
  const std::size_t n = list.size();
  names.clear();
  // Per name: how many siblings share it, then how many of them have been given a segment.
  std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> counts;
  names.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    names.push_back(list[i].member("name").asString());
  // The keys are views into the strings in `names`, so counting starts only once that vector is
  // full; growing it afterwards could move the strings and leave the keys dangling.
  for (const auto& name : names)
    ++counts[name].first;
  std::vector<std::string> segments;
  segments.reserve(n);
  // Names Lamp, Door, Lamp become "Lamp[0]", "Door", "Lamp[1]", the numbering
  // ObjectPath::duplicateIndex gives, without a scan of all siblings for each one.
  for (const auto& name : names) {
    auto& [total, seen] = counts[name];
    const auto index = total > 1 ? std::optional<std::size_t>(seen) : std::nullopt;
    ++seen;
    segments.push_back(ObjectPath::segment(name, index));
  }
  return segments;
}

// Serves one read: it builds the objects and is also the context that field readers call back to
// turn paths into objects, components and assets. `current_` must name the object being worked on,
// because objectPath() derives the place given in messages from it.
class SceneReader final : public ReadContext {
public:
  SceneReader(World& world, Assets& assets, std::string name)
      : ReadContext(std::move(name)), world_(world), assets_(assets) {}

  std::vector<SceneObject*> read(const DataNode& root, SceneObject* parent) {
    root.onlyMembers({"objects"});
    const DataNode objects = root.member("objects").at("objects");
    std::vector<std::string> names;
    const auto segments = siblingSegments(objects, names);
    for (std::size_t i = 0; i < segments.size(); ++i)
      build(objects[i].at(""), names[i], segments[i], parent, kNone, 1);
    // Starts only when the whole tree stands with its components, so resolveObject and
    // resolveComponent can find targets anywhere in the file. `built_` no longer grows from here
    // on.
    for (std::size_t i = 0; i < built_.size(); ++i)
      readFields(i);
    return roots_;
  }

  // Joined only for a message: storing every object's whole path grows with the square of the
  // depth.
  std::string objectPath() const override {
    std::vector<const std::string*> segments;
    // Climbs from the current object to its root by index; with no current object the path is
    // empty.
    for (std::size_t i = current_; i != kNone; i = built_[i].parent)
      segments.push_back(&built_[i].segment);
    std::string path;
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
      if (!path.empty())
        path += '/';
      path += **it;
    }
    return path;
  }

  const std::vector<SceneObject*>& roots() const { return roots_; }

  // Searches only the roots this read created, never the rest of the world. Paths therefore stay
  // the same when the file is read under a `parent`, whose name is not part of them.
  SceneObject& resolveObject(const DataNode& at, std::string_view path) override {
    std::string why;
    SceneObject* o = ObjectPath::resolve(path, roots_, why);
    if (!o)
      at.fail("dangling reference: " + why);
    return *o;
  }

  Component& resolveComponent(const DataNode& at, const ComponentPath& ref) override {
    // The place is narrowed to the ".object" part, so a failure there is told apart from one about
    // the component.
    SceneObject& o = resolveObject(at.at(at.where().field + ".object"), ref.object);
    const ComponentTypes::Type* type = ComponentTypes::find(ref.type);
    if (!type)
      at.fail("unknown component \"" + ref.type + "\"");
    int seen = 0;
    for (std::size_t i = 0; i < o.componentCount(); ++i) {
      Component& c = o.component(i);
      // Compares the exact dynamic type, so a component of a derived class is not counted.
      // SceneWriter::componentPath must count by the same rule.
      if (c.isDestroyed() || std::type_index(typeid(c)) != type->type)
        continue;
      if (seen++ == ref.index)
        return c;
    }
    at.fail("dangling reference: no " + ref.type +
            (ref.index ? " number " + std::to_string(ref.index) : std::string()) + " on '" +
            ref.object + "'");
  }

  std::shared_ptr<void> loadAsset(const DataNode& at, std::type_index type,
                                  const std::string& path) override {
    // A DataError is raised again at the field that names the asset, so the message shows who
    // asked for it; other exceptions pass through unchanged.
    try {
      return assets_.load(type, path);
    } catch (const DataError& e) {
      at.fail(std::string("cannot load asset: ") + e.what());
    }
  }

private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // What the second pass and objectPath() need to know about one object. Entries are added parents
  // first, and a parent is held as an index because the vector may reallocate as it grows.
  struct Built {
    SceneObject* object;
    std::size_t parent; // index in built_, or kNone for a root
    std::string segment;
    std::vector<std::pair<Component*, const ComponentTypes::Type*>> components;
    // Runs parallel to `components`, one entry each; an entry is empty when the file gives that
    // component no "fields", and readFields then skips it.
    std::vector<std::optional<DataNode>> fields;
  };

  // Objects are named by their path, so their keys are fields of their own. `depth` counts from 1
  // for a root of the file.
  SceneObject& build(const DataNode& node, const std::string& name, const std::string& segment,
                     SceneObject* parent, std::size_t parentIndex, int depth) {
    // The entry is added and made current before the node is checked, so a failure in the checks
    // already names this object. Keep the index, not a reference: the recursive calls for children
    // push to `built_` and may move its elements.
    const std::size_t index = built_.size();
    built_.push_back(Built{nullptr, parentIndex, segment, {}, {}});
    current_ = index;
    // Each key that writeObject writes has to be in this list. Apart from "name" they are
    // optional, and a missing one leaves what createObject set up.
    node.onlyMembers(
        {"name", "tag", "layer", "active", "position", "euler", "scale", "components", "children"});
    SceneObject& o = world_.createObject(name, parent);
    built_[index].object = &o;
    // Recorded straight after creation, so that readDocument can destroy the root if anything
    // later throws.
    if (parentIndex == kNone)
      roots_.push_back(&o);
    if (node.has("tag"))
      o.setTag(node.member("tag").asString());
    if (node.has("layer"))
      o.setLayer(static_cast<int>(node.member("layer").asInteger(0, 31)));
    if (node.has("active"))
      o.setActive(node.member("active").asBool());
    Vector3 v;
    if (node.has("position")) {
      FieldTraits<Vector3>::read(node.member("position"), v);
      o.transform().setLocalPosition(v);
    }
    if (node.has("euler")) {
      FieldTraits<Vector3>::read(node.member("euler"), v);
      o.transform().setLocalEulerAngles(v);
    }
    if (node.has("scale")) {
      FieldTraits<Vector3>::read(node.member("scale"), v);
      o.transform().setLocalScale(v);
    }

    if (node.has("components")) {
      const DataNode list = node.member("components");
      ComponentTypes::Taken taken;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const DataNode entry = list[i];
        entry.onlyMembers({"type", "enabled", "fields"});
        const DataNode typeNode = entry.member("type");
        const std::string typeName = typeNode.asString();
        const ComponentTypes::Type* type = ComponentTypes::find(typeName);
        if (!type)
          typeNode.fail("unknown component \"" + typeName + "\"");
        Component& c = ComponentTypes::addFor(o, *type, taken);
        if (entry.has("enabled"))
          c.setEnabled(entry.member("enabled").asBool());
        Built& b = built_[index];
        b.components.emplace_back(&c, type);
        // Fields are only kept here; reading them now could meet a reference to an object not yet
        // built.
        b.fields.push_back(entry.has("fields") ? std::optional(entry.member("fields").at(typeName))
                                               : std::nullopt);
      }
    }

    if (node.has("children")) {
      const DataNode children = node.member("children");
      std::vector<std::string> names;
      const auto segments = siblingSegments(children, names);
      // The deepest level allowed may still carry an empty "children" list, which writeObject
      // writes for every leaf. The limit also bounds the recursion of `build`.
      if (!segments.empty() && depth >= kMaxObjectDepth)
        children.fail("objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
      for (std::size_t i = 0; i < segments.size(); ++i)
        build(children[i].at(""), names[i], segments[i], &o, index, depth + 1);
    }
    return o;
  }

  void readFields(std::size_t index) {
    current_ = index;
    // Holding a reference is fine in this pass, as nothing called back from a field read adds to
    // `built_`.
    const Built& b = built_[index];
    for (std::size_t i = 0; i < b.components.size(); ++i) {
      const auto [component, type] = b.components[i];
      if (b.fields[i])
        type->fields.read(*b.fields[i], type->self(*component), type->name);
    }
  }

  World& world_;
  Assets& assets_;
  std::vector<SceneObject*> roots_;
  std::vector<Built> built_;
  std::size_t current_ = kNone; // the object being read
};

// Writes the objects and is also the context that field writers ask for the paths of what they
// refer to. The inherited `object` is kept at the path of the object being written.
class SceneWriter final : public WriteContext {
public:
  SceneWriter(std::span<SceneObject* const> roots, const Assets& assets, std::string name)
      : WriteContext(std::move(name)), roots_(roots.begin(), roots.end()), assets_(assets) {}

  void write(DataOut root) {
    DataOut objects = root.member("objects");
    objects.setEmptyArray();
    writeSiblings(objects, roots_, "");
  }

  // A target outside the saved roots stops the write, since a reader of the file could not find
  // it.
  std::string objectPath(const DataOut& at, const SceneObject& target) override {
    auto path = ObjectPath::of(target, roots_);
    if (!path)
      at.fail("refers to '" + target.name() + "', which is not among the saved objects");
    return *path;
  }

  ComponentPath componentPath(const DataOut& at, const Component& target) override {
    const ComponentTypes::Type* type = ComponentTypes::of(target);
    if (!type)
      at.fail(std::string("refers to a component of unregistered type ") + typeid(target).name());
    ComponentPath ref{objectPath(at, target.object()), type->name, 0};
    const SceneObject& o = target.object();
    // Counts the live components of the same exact type ahead of the target. For components A, B,
    // A the last one gets index 1. Destroyed ones are not written, so counting them would shift
    // the index on reading.
    for (std::size_t i = 0; i < o.componentCount() && &o.component(i) != &target; ++i) {
      const Component& c = o.component(i);
      if (!c.isDestroyed() && std::type_index(typeid(c)) == type->type)
        ++ref.index;
    }
    return ref;
  }

  std::string assetPath(const DataOut& at, std::type_index, const void* asset) override {
    if (const std::string* path = assets_.pathOf(asset))
      return *path;
    at.fail("the asset was not loaded from a file");
  }

private:
  // Expects live, non-null objects: rootsOf and writeObject filter their lists, and nothing is
  // checked here. Two objects Lamp under Room get the paths "Room/Lamp[0]" and "Room/Lamp[1]"; for
  // roots `parentPath` is empty and no '/' is put in front.
  void writeSiblings(DataOut& list, const std::vector<SceneObject*>& siblings,
                     const std::string& parentPath) {
    // Per name: how many siblings share it, then how many have been written.
    std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> counts;
    for (SceneObject* o : siblings)
      ++counts[o->name()].first;
    for (SceneObject* o : siblings) {
      auto& [total, seen] = counts[o->name()];
      const auto index = total > 1 ? std::optional<std::size_t>(seen) : std::nullopt;
      ++seen;
      const std::string path =
          (parentPath.empty() ? "" : parentPath + "/") + ObjectPath::segment(o->name(), index);
      DataOut out = list.append().at("");
      writeObject(out, *o, path);
    }
  }

  void writeObject(DataOut& out, SceneObject& o, const std::string& path) {
    object = path;
    out.setEmptyObject();
    out.member("name").setString(o.name());
    out.member("tag").setString(o.tag());
    out.member("layer").setInteger(o.layer());
    out.member("active").setBool(o.activeSelf());
    const Transform& t = o.transform();
    writeVector(out.member("position"), t.localPosition());
    writeVector(out.member("euler"), t.localEulerAngles());
    writeVector(out.member("scale"), t.localScale());

    DataOut components = out.member("components");
    components.setEmptyArray();
    for (std::size_t i = 0; i < o.componentCount(); ++i) {
      Component& c = o.component(i);
      if (c.isDestroyed())
        continue;
      const ComponentTypes::Type* type = ComponentTypes::of(c);
      // The entry is appended before the type is checked so that the failure can name its place.
      // An unregistered type ends the write instead of dropping the component silently.
      DataOut entry = components.append();
      if (!type)
        entry.fail(std::string("component of unregistered type ") + typeid(c).name());
      entry.member("type").setString(type->name);
      entry.member("enabled").setBool(c.enabled());
      DataOut fields = entry.member("fields").at(type->name);
      type->fields.write(fields, type->self(c));
    }

    std::vector<SceneObject*> children;
    for (std::size_t i = 0; i < o.childCount(); ++i)
      if (!o.child(i)->isDestroyed())
        children.push_back(o.child(i));
    DataOut list = out.member("children");
    list.setEmptyArray();
    writeSiblings(list, children, path);
    // Writing the children left `object` at the last child's path.
    object = path;
  }

  static void writeVector(DataOut out, Vector3 v) { FieldTraits<Vector3>::write(out, v); }

  std::vector<SceneObject*> roots_;
  const Assets& assets_;
};

// Turns a content path into a file path under the assets folder. An empty key from normalise means
// the path was refused, and the error then carries the path as the caller gave it.
std::string contentPath(const Assets& assets, const std::string& path) {
  std::string why;
  const std::string key = Assets::normalise(path, &why);
  if (key.empty())
    throw DataError({path, "", ""}, why);
  return (assets.folder() / key).string();
}

std::vector<SceneObject*> readDocument(World& world, Assets& assets, const DataDocument& doc,
                                       const std::string& name, SceneObject* parent) {
  // Declared before the reader and outside the try, so the batch also covers the destruction of a
  // failed read's roots.
  World::LoadBatch batch(world);
  SceneReader reader(world, assets, name);
  try {
    return reader.read(doc.root(reader), parent);
  } catch (...) {
    // Only the roots this read created are destroyed; `parent` itself stays. The exception goes on
    // to the caller unchanged.
    for (SceneObject* r : reader.roots())
      world.destroy(*r);
    throw;
  }
}

} // namespace

std::vector<SceneObject*> SceneFile::readText(World& world, Assets& assets, std::string_view text,
                                              const std::string& name, SceneObject* parent) {
  // The temporary document lives until the full call has returned, so its nodes can be used in
  // both passes. Text that fails to parse throws before the world is touched.
  return readDocument(world, assets, DataDocument::parse(text, name), name, parent);
}

std::vector<SceneObject*> SceneFile::read(World& world, Assets& assets, const std::string& path,
                                          SceneObject* parent) {
  // The file is opened by its resolved location, while messages keep the shorter path the caller
  // used.
  return readDocument(world, assets, DataDocument::read(contentPath(assets, path), path), path,
                      parent);
}

Scene& SceneFile::load(World& world, Assets& assets, const std::string& path, LoadMode mode) {
  return world.loadScene(
      path, [&](Scene&) { read(world, assets, path); }, mode);
}

std::string SceneFile::write(std::span<SceneObject* const> roots, const Assets& assets,
                             const std::string& name) {
  DataDocument doc;
  SceneWriter writer(roots, assets, name);
  writer.write(doc.root(writer));
  return doc.dump();
}

std::string SceneFile::write(const Scene& scene, const Assets& assets, const std::string& name) {
  return write(rootsOf(scene), assets, name);
}

void SceneFile::save(const Scene& scene, const Assets& assets, const std::filesystem::path& file) {
  const std::string path = file.string();
  // The whole text is made before the file is touched, so a scene that cannot be written leaves an
  // existing file as it was.
  const std::string text = write(scene, assets, path);
  try {
    writeFileAtomically(file, text);
  } catch (const DataError&) {
    // Passed on as it is, not wrapped a second time by the handler below, which turns other
    // failures, such as the std::system_error of a file operation, into a DataError naming the
    // file.
    throw;
  } catch (const std::exception& e) {
    throw DataError({path, "", ""}, std::string("cannot save: ") + e.what());
  }
}

} // namespace kalimba
