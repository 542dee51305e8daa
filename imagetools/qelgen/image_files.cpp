// The files of a link's run: the images, made only where no other file of the run is, every
// write to them checked, and removed again when the run fails.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "imagetools/qelgen/linker.h"
#include "platform/file_identity.h"
#include "platform/regular_file.h"

namespace qelo {

bool Linker::CreateImage(Image& image, const std::string& name) {
    // A device or a FIFO named as an image is refused before a byte reaches it, without blocking.
    // The file is truncated only once it is known to be no other file of the run.
    platform::RegularFile opened = platform::RegularFile::Open(name, O_RDWR | O_CREAT);
    if (!opened.ok()) {
        std::fprintf(stderr, "qelgen: %s %s\n", name.c_str(), opened.error().c_str());
        return false;
    }
    const std::optional<platform::FileIdentity> id = opened.identity();
    const char* role = RoleOf(id, {{logId_, "the log"},
                                   {scriptId_, "the link script"},
                                   {stdoutId_, "the standard output"},
                                   {stderrId_, "the standard error"}});
    if (!role && IsInput(id)) role = "an input of the link script";
    if (role) {
        std::fprintf(stderr, "qelgen: cannot write %s: it is %s\n", name.c_str(), role);
        return false;
    }
    if (::ftruncate(opened.fd(), 0) != 0) {
        std::fprintf(stderr, "qelgen: cannot write %s: %s\n", name.c_str(), std::strerror(errno));
        return false;
    }
    image.file = opened.ReleaseToStdio("w+b");
    if (!image.file) {
        std::fprintf(stderr, "qelgen: cannot write %s: %s\n", name.c_str(), std::strerror(errno));
        image = Image{};
        return false;
    }
    image.path = name;
    image.id = id;
    return true;
}

bool Linker::RetireImage(Image& image) {
    if (!image.file) return true;
    const bool closed = std::fclose(image.file) == 0;
    image.file = nullptr;
    if (!closed) {
        NoteWriteError(image.path);
        RemoveImage(image);
    }
    image = Image{};
    return closed;
}

void Linker::Put(std::FILE* f, const void* data, size_t n) {
    if (WriteFailed()) return;
    if (std::fwrite(data, 1, n, f) != n) NoteWriteError(f);
}

void Linker::PutAt(std::FILE* f, long at, const void* data, size_t n, long back) {
    if (WriteFailed()) return;
    if (std::fseek(f, at, SEEK_SET) != 0) return NoteWriteError(f);
    Put(f, data, n);
    Flush(f);
    if (std::fseek(f, back, SEEK_SET) != 0) NoteWriteError(f);
}

void Linker::Flush(std::FILE* f) {
    if (WriteFailed()) return;
    if (std::fflush(f) != 0) NoteWriteError(f);
}

long Linker::LengthOf(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) NoteWriteError(f);
    return std::ftell(f);
}

const std::string& Linker::PathOf(std::FILE* f) const {
    return f == output_.file ? output_.path : duplicate_.path;
}

void Linker::NoteWriteError(std::FILE* f) {
    NoteWriteError(PathOf(f));
}

void Linker::SayCannotRead(const std::string& path) {
    std::fprintf(stderr, "qelgen: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
}

const char* Linker::RoleOf(const std::optional<platform::FileIdentity>& id,
                           std::initializer_list<Role> roles) {
    for (const Role& role : roles)
        if (platform::SameFile(id, role.id)) return role.name;
    return nullptr;
}

bool Linker::IsInput(const std::optional<platform::FileIdentity>& id) const {
    for (const platform::FileIdentity& input : inputs_)
        if (platform::SameFile(id, input)) return true;
    return false;
}

void Linker::NoteWriteError(const std::string& path) {
    if (WriteFailed()) return;
    writeError_ = path + ": " + std::strerror(errno);
}

bool Linker::ReportWriteError() {
    if (!WriteFailed()) return false;
    std::fprintf(stderr, "qelgen: cannot write %s\n", writeError_.c_str());
    return true;
}

void Linker::CloseImages() {
    for (Image* image : {&output_, &duplicate_}) {
        if (!image->file) continue;
        if (std::fclose(image->file) != 0) NoteWriteError(image->path);
        image->file = nullptr;
    }
}

void Linker::RemoveImage(Image& image) {
    // The file goes, not a symbolic link that led to it; and only the file this run made: never a
    // node or a file put in its place meanwhile. One that stays (its folder may not be written)
    // must not pass for a finished image.
    const std::string name = image.id ? platform::NameOfFile(image.path, *image.id) : "";
    if (!name.empty() && std::remove(name.c_str()) != 0)
        std::fprintf(stderr, "qelgen: cannot remove the unfinished image %s: %s\n", name.c_str(),
                     std::strerror(errno));
    image = Image{};
}

void Linker::RemoveImages() {
    RemoveImage(output_);
    RemoveImage(duplicate_);
}

void Linker::Abandon() {
    CloseImages();
    RemoveImages();
    log_.Close();
}

}  // namespace qelo
