#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/data/file_ops.h"

namespace kalimba::test {

// The real file system, for a test's file operations to derive from and change one step of.
class SystemFileOps : public FileOps {
public:
  std::unique_ptr<WritableFile> create(const std::filesystem::path& path) override {
    return FileOps::system().create(path);
  }
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    FileOps::system().rename(from, to);
  }
  bool renameNoReplace(const std::filesystem::path& from,
                       const std::filesystem::path& to) override {
    return FileOps::system().renameNoReplace(from, to);
  }
  void remove(const std::filesystem::path& path) noexcept override {
    FileOps::system().remove(path);
  }
  void syncFolder(const std::filesystem::path& folder) override {
    FileOps::system().syncFolder(folder);
  }
};

// Real file operations that fail at a chosen step, the way a full disk or a crash would: a write
// stops after `bytesBeforeFailure` bytes have reached the file. Step::None fails nothing, for a
// test that only watches the writes (onWrite is called before each piece reaches the file).
class FailingFileOps final : public SystemFileOps {
public:
  enum class Step { None, Write, Sync, Rename };
  explicit FailingFileOps(Step step, std::size_t bytesBeforeFailure = 0)
      : step_(step), budget_(bytesBeforeFailure) {}

  std::function<void(const std::filesystem::path& file)> onWrite;

  std::unique_ptr<WritableFile> create(const std::filesystem::path& path) override {
    return std::make_unique<File>(*this, path, FileOps::system().create(path));
  }
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (step_ == Step::Rename)
      throw std::system_error(std::make_error_code(std::errc::io_error), "rename");
    FileOps::system().rename(from, to);
  }
  bool renameNoReplace(const std::filesystem::path& from,
                       const std::filesystem::path& to) override {
    if (step_ == Step::Rename)
      throw std::system_error(std::make_error_code(std::errc::io_error), "rename");
    return FileOps::system().renameNoReplace(from, to);
  }

private:
  struct File final : WritableFile {
    File(FailingFileOps& ops, std::filesystem::path path, std::unique_ptr<WritableFile> real)
        : ops_(ops), path_(std::move(path)), real_(std::move(real)) {}
    void write(std::string_view bytes) override {
      if (ops_.onWrite)
        ops_.onWrite(path_);
      if (ops_.step_ == Step::Write && bytes.size() > ops_.budget_) {
        real_->write(bytes.substr(0, ops_.budget_));
        ops_.budget_ = 0;
        throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "write");
      }
      if (ops_.step_ == Step::Write)
        ops_.budget_ -= bytes.size();
      real_->write(bytes);
    }
    void sync() override {
      if (ops_.step_ == Step::Sync)
        throw std::system_error(std::make_error_code(std::errc::io_error), "sync");
      real_->sync();
    }
    void close() override { real_->close(); }
    FailingFileOps& ops_;
    std::filesystem::path path_;
    std::unique_ptr<WritableFile> real_;
  };

  Step step_;
  std::size_t budget_;
};

} // namespace kalimba::test
