/*
 * Keeps the registry of asset types and uses it to turn JSON files into shared objects and back. A
 * load goes from a normalised path to the cache, then to a parsed document, then to assetOf(),
 * which picks the type by name, creates the object, fills its fields and runs the load step.
 * References to other assets come back into Assets::load() through AssetReadContext, so loads nest
 * and loading_ catches cycles. A type must be registered before an asset of it is loaded. Saving
 * finds the file from the address of the asset.
 */
#include "platform/data/assets.h"

#include <vector>

#include "platform/data/app_folders.h"
#include "platform/data/asset_types.h"
#include "platform/data/data_document.h"
#include "platform/data/file_ops.h"

namespace kalimba {

namespace {

// Held by pointer so that a Type stays put when the vector grows: add() returns a builder on its
// fields, and find() hands out its address.
std::vector<std::unique_ptr<AssetTypes::Type>>& assetTypeRegistry() {
  static std::vector<std::unique_ptr<AssetTypes::Type>> types;
  return types;
}

std::string typeName(std::type_index type) {
  const auto* t = AssetTypes::find(type);
  return t ? t->name : std::string(type.name());
}

// An asset may reference other assets, never scene objects.
class AssetReadContext final : public ReadContext {
public:
  AssetReadContext(Assets& assets, std::string name)
      : ReadContext(std::move(name)), assets_(assets) {}
  std::shared_ptr<void> loadAsset(const DataNode& at, std::type_index type,
                                  const std::string& path) override {
    // Wrapped so the message points at the field that made the reference and still carries the
    // inner reason.
    try {
      return assets_.load(type, path);
    } catch (const DataError& e) {
      at.fail(std::string("cannot load asset: ") + e.what());
    }
  }

private:
  Assets& assets_;
};

class AssetWriteContext final : public WriteContext {
public:
  AssetWriteContext(const Assets& assets, std::string name)
      : WriteContext(std::move(name)), assets_(assets) {}
  std::string assetPath(const DataOut& at, std::type_index, const void* asset) override {
    if (const std::string* path = assets_.pathOf(asset))
      return *path;
    at.fail("the asset was not loaded from a file");
  }

private:
  const Assets& assets_;
};

// An asset read from text stands alone.
class TextReadContext final : public ReadContext {
public:
  using ReadContext::ReadContext;
  std::shared_ptr<void> loadAsset(const DataNode& at, std::type_index,
                                  const std::string&) override {
    at.fail("an asset read from text may refer to no other file");
  }
};

// An asset of `type` from a parsed document called `key`.
std::shared_ptr<void> assetOf(std::type_index type, const std::string& key, const DataDocument& doc,
                              ReadContext& context) {
  const DataNode root = doc.root(context);
  root.onlyMembers({"type", "fields"});
  const DataNode typeNode = root.member("type");
  const std::string name = typeNode.asString();
  const AssetTypes::Type* t = AssetTypes::find(name);
  if (!t)
    typeNode.fail("unknown asset type \"" + name + "\"");
  // The caller casts the untyped pointer to its own T, so a file of another registered type must
  // stop here.
  if (t->type != type)
    typeNode.fail("is a " + name + " asset, not a " + typeName(type));
  std::shared_ptr<void> asset = t->create();
  // Without "fields" the asset keeps what create() gave it. at(name) makes paths in messages start
  // from the type, "Tabs.tabs" rather than "fields.tabs".
  if (root.has("fields"))
    t->fields.read(root.member("fields").at(name), asset.get(), name);
  if (t->loaded) {
    try {
      t->loaded(asset.get());
    } catch (const DataError& e) {
      // A type's load step knows the field, not the file.
      if (!e.where().file.empty())
        throw;
      throw DataError({key, e.where().object, e.where().field}, e.reason());
    } catch (const std::exception& e) {
      throw DataError({key, "", ""}, e.what());
    }
  }
  return asset;
}

} // namespace

const AssetTypes::Type* AssetTypes::find(std::string_view name) {
  for (const auto& t : assetTypeRegistry())
    if (t->name == name)
      return t.get();
  return nullptr;
}

const AssetTypes::Type* AssetTypes::find(std::type_index type) {
  for (const auto& t : assetTypeRegistry())
    if (t->type == type)
      return t.get();
  return nullptr;
}

AssetTypes::Type& AssetTypes::addType(Type type) {
  // Names and types must both stay unique, or find() would return just the first of two.
  if (find(type.name) || find(type.type))
    throw std::logic_error("asset type '" + type.name + "' is registered twice");
  assetTypeRegistry().push_back(std::make_unique<Type>(std::move(type)));
  return *assetTypeRegistry().back();
}

Assets::Assets() : Assets(AppFolders::current().content()) {}

Assets::Assets(std::filesystem::path contentFolder) : folder_(std::move(contentFolder)) {}

std::string Assets::normalise(const std::string& path, std::string* why) {
  const std::filesystem::path p(path);
  if (path.empty() || p.is_absolute()) {
    *why = "an asset path is relative to the content folder";
    return {};
  }
  // Checked before normalising, which would fold "songs/../a.json" into "a.json"; a ".." is
  // refused even when the path would stay inside.
  for (const auto& part : p) {
    if (part == "..") {
      *why = "an asset path may not leave the content folder";
      return {};
    }
  }
  // Different spellings share one cache key: "songs//./a.json" and "songs/a.json" both give
  // "songs/a.json".
  return p.lexically_normal().generic_string();
}

std::shared_ptr<void> Assets::load(std::type_index type, const std::string& path) {
  std::string why;
  const std::string key = normalise(path, &why);
  if (key.empty())
    throw DataError({path, "", ""}, why);
  if (const auto it = byPath_.find(key); it != byPath_.end()) {
    if (it->second.type != type)
      throw DataError({key, "", ""},
                      "is a " + typeName(it->second.type) + " asset, not a " + typeName(type));
    return it->second.asset;
  }
  // If a.json refers to b.json and b.json to a.json, the second load of a.json finds its key here;
  // without the test the loads would recurse until the stack ran out.
  if (loading_.contains(key))
    throw DataError({key, "", ""}, "the asset refers to itself");
  loading_.insert(key);
  // Erases the key on every way out, a throw included, so a failed load can be tried again.
  struct Done {
    std::set<std::string, std::less<>>& set;
    const std::string& key;
    ~Done() { set.erase(key); }
  } done{loading_, key};

  const DataDocument doc = DataDocument::read((folder_ / key).string(), key);
  AssetReadContext context(*this, key);
  std::shared_ptr<void> asset = assetOf(type, key, doc, context);
  // Entered only once complete, so a failure leaves this asset uncached. The entry's shared
  // pointer keeps the asset alive, and with it the address that is the key in pathByAsset_.
  byPath_.emplace(key, Entry{type, asset});
  pathByAsset_[asset.get()] = key;
  return asset;
}

std::shared_ptr<void> Assets::fromText(std::type_index type, const std::string& name,
                                       std::string_view text) {
  const DataDocument doc = DataDocument::parse(text, name);
  TextReadContext context(name);
  return assetOf(type, name, doc, context);
}

const std::string* Assets::pathOf(const void* asset) const {
  const auto it = pathByAsset_.find(asset);
  return it == pathByAsset_.end() ? nullptr : &it->second;
}

void Assets::save(std::type_index type, const void* asset) {
  const std::string* path = pathOf(asset);
  const AssetTypes::Type* t = AssetTypes::find(type);
  if (!path || !t)
    throw DataError({}, "only a loaded asset of a registered type can be saved");
  DataDocument doc;
  AssetWriteContext context(*this, *path);
  DataOut root = doc.root(context);
  root.member("type").setString(t->name);
  DataOut fields = root.member("fields");
  t->fields.write(fields, asset);
  try {
    writeFileAtomically(folder_ / *path, doc.dump());
  } catch (const std::exception& e) {
    throw DataError({*path, "", ""}, std::string("cannot save: ") + e.what());
  }
}

} // namespace kalimba
