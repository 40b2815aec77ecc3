// zbue-workload WORK PATH COUNT does one kind of work and prints the seconds that it took. Any failure ends it.
#include <dirent.h>
#include <err.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t MIB = size_t{1} << 20;
constexpr size_t COPY_BLOCK = size_t{128} << 10;  // What cp and cat use.
constexpr size_t PAGE = 4096;
constexpr size_t SMALL_FILE = 2048;

/// Longer than any buffer on the way, and without repetition, so that nothing can compress it.
std::vector<uint64_t> g_noise(8 * MIB / sizeof(uint64_t));

char* noise_at(size_t offset) {
  return reinterpret_cast<char*>(g_noise.data()) + offset % (g_noise.size() * sizeof(uint64_t));
}

void require(bool holds, const std::string& path) {
  if (!holds) err(1, "%s", path.c_str());
}

int open_file(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags, 0644);
  require(fd >= 0, path);
  return fd;
}

void write_new_file(const std::string& path, size_t size, size_t block, size_t noise_offset) {
  const int fd = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  for (size_t at = 0; at < size; at += block) {
    require(write(fd, noise_at(noise_offset + at), block) == static_cast<ssize_t>(block), path);
  }
  require(close(fd) == 0, path);
}

void write_in_sequence(const std::string& file, size_t mebibytes) {
  write_new_file(file, mebibytes * MIB, COPY_BLOCK, 0);
}

void create_small_files(const std::string& dir, size_t count) {
  for (size_t i = 0; i < count; ++i)
    write_new_file(dir + '/' + std::to_string(i), SMALL_FILE, SMALL_FILE, i * SMALL_FILE);
}

/// Each request names a path that is eight directories deep, so it shows what resolving a path costs.
void create_deep_files(const std::string& dir, size_t count) {
  constexpr int DEPTH = 8;
  std::string deep = dir;
  for (int level = 0; level < DEPTH; ++level) {
    deep += "/d" + std::to_string(level);
    require(mkdir(deep.c_str(), 0755) == 0, deep);
  }
  for (size_t i = 0; i < count; ++i) {
    const std::string path = deep + '/' + std::to_string(i);
    require(close(open_file(path, O_WRONLY | O_CREAT | O_EXCL)) == 0, path);
    struct stat status;
    require(stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode), path);
  }
}

void read_in_sequence(const std::string& file, size_t mebibytes) {
  const int fd = open_file(file, O_RDONLY);
  for (size_t at = 0; at < mebibytes * MIB; at += COPY_BLOCK)
    require(read(fd, noise_at(0), COPY_BLOCK) == COPY_BLOCK, file);
  close(fd);
}

/// The same file each time, which the kernel may keep, so that what is left is what an open costs.
void reopen(const std::string& file, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const int fd = open_file(file, O_RDONLY);
    while (const ssize_t got = read(fd, noise_at(0), COPY_BLOCK)) require(got > 0, file);
    close(fd);
  }
}

/// No page is read twice, so none comes from the kernel's cache.
void read_at_random(const std::string& file, size_t count) {
  const int fd = open_file(file, O_RDONLY);
  std::vector<off_t> pages(lseek(fd, 0, SEEK_END) / PAGE);
  std::iota(pages.begin(), pages.end(), 0);
  std::ranges::shuffle(pages, std::mt19937{});
  require(count <= pages.size(), file);
  for (size_t i = 0; i < count; ++i) require(pread(fd, noise_at(0), PAGE, pages[i] * PAGE) == PAGE, file);
  close(fd);
}

template <bool WithStatus>
void list(const std::string& path, size_t count) {
  DIR* const dir = opendir(path.c_str());
  require(dir != nullptr, path);
  size_t seen = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat status;
    if (WithStatus) require(fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0, path);
    ++seen;
  }
  closedir(dir);
  if (seen != count) errx(1, "%s: %zu entries, not %zu", path.c_str(), seen, count);
}

struct work {
  std::string_view name;
  void (*run)(const std::string& path, size_t count);
};

constexpr work works[] = {
    {"write", write_in_sequence},   {"read", read_in_sequence}, {"random", read_at_random},
    {"create", create_small_files}, {"stat", list<true>},       {"list", list<false>},
    {"deep", create_deep_files},    {"reopen", reopen},
};

}  // namespace

int main(int argc, char** argv) {
  const work* chosen = argc == 4 ? std::ranges::find(works, argv[1], &work::name) : std::end(works);
  if (chosen == std::end(works)) errx(1, "usage: write|read|random|create|deep|stat|list|reopen PATH COUNT");
  std::ranges::generate(g_noise, std::mt19937_64{});

  const auto start = std::chrono::steady_clock::now();
  chosen->run(argv[2], std::stoul(argv[3]));
  std::printf("%f\n", std::chrono::duration<double>{std::chrono::steady_clock::now() - start}.count());
}
