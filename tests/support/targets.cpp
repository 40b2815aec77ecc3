/*
 * Holds the table of volume kinds and the functions that turn a local directory into a URL for
 * each. targets_that_can picks the rows for a suite, and target_test::serve calls the row's
 * function on the test's directory. A server, where there is one, travels with its URL in a shared
 * pointer and so lives as long as the fixture keeps it.
 */
#include "support/targets.h"

#include "support/ftp_server.h"
#include "support/mount.h"
#include "support/standin.h"

namespace {

served_volume serve_directory(const std::string& backing, const temp_dir& /*scratch*/) { return {backing}; }

/// The volume is a directory below the server's root.
template <ftp_software Software>
served_volume serve_ftp(const std::string& backing, const temp_dir& /*scratch*/) {
  // For "/tmp/vol" the server's root is "/tmp" and the URL's path "/vol".
  const size_t slash = backing.rfind('/');
  const auto server = std::make_shared<ftp_server>(Software, backing.substr(0, slash));
  return {server->url(backing.substr(slash)), server};
}

/// The volume is a directory below the server's root.
served_volume serve_zbp(const std::string& backing, const temp_dir& /*scratch*/) {
  const size_t slash = backing.rfind('/');
  // The root keeps its slash here, and the URL already ends in one, so only "vol" of "/tmp/vol" is
  // appended.
  const auto server = std::make_shared<standin_server>(backing.substr(0, slash + 1));
  return {server->url() + backing.substr(slash + 1), server};
}

served_volume serve_zbps(const std::string& backing, const temp_dir& /*scratch*/) {
  // The volume is the server's root itself, so the URL needs no path added.
  const auto server = std::make_shared<standin_server>(backing, std::vector<std::string>{}, true);
  return {server->url(), server};
}

// Archives need PhysicsFS, which a cross build may lack.
#if ZBUE_HAVE_PHYSFS
served_volume serve_archive(const std::string& backing, const std::string& packer, const std::string& archive) {
  // Packing "." from inside the directory makes the entries relative to the volume's root. The
  // UTF-8 locale is for names beyond ASCII. Files added afterwards are not in the archive.
  EXPECT_TRUE(shell_succeeds("cd " + backing + " && LC_ALL=C.UTF-8 " + packer + ' ' + archive + " ."));
  return {archive};
}

served_volume serve_zip(const std::string& backing, const temp_dir& scratch) {
  return serve_archive(backing, "zip -q -r", scratch / "volume.zip");
}

served_volume serve_7z(const std::string& backing, const temp_dir& scratch) {
  return serve_archive(backing, "7z a -mx1", scratch / "volume.7z");
}
#endif

constexpr volume_target TARGETS[] = {
    {.name = "local",
     .ability = volume_ability::posix,
     .serve = serve_directory,
     .follows_final_links = false,
     .keeps_modes = true,
     .keeps_owners = true},
    {.name = "zbp",
     .ability = volume_ability::posix,
     .serve = serve_zbp,
     .follows_final_links = true,
     .keeps_modes = true,
     .keeps_owners = true},
    {.name = "zbps",
     .ability = volume_ability::posix,
     .serve = serve_zbps,
     .follows_final_links = true,
     .keeps_modes = true,
     .keeps_owners = true},
    {.name = "pyftpdlib",
     .ability = volume_ability::upload,
     .serve = serve_ftp<ftp_software::pyftpdlib>,
     .follows_final_links = true,
     .keeps_modes = false,
     .keeps_owners = false},
    {.name = "proftpd",
     .ability = volume_ability::upload,
     .serve = serve_ftp<ftp_software::proftpd>,
     .follows_final_links = true,
     .keeps_modes = false,
     .keeps_owners = false},
#if ZBUE_HAVE_PHYSFS
    {.name = "zip",
     .ability = volume_ability::read,
     .serve = serve_zip,
     .follows_final_links = true,
     .keeps_modes = false,
     .keeps_owners = false},
    {.name = "7z",
     .ability = volume_ability::read,
     .serve = serve_7z,
     .follows_final_links = true,
     .keeps_modes = false,
     .keeps_owners = false},
#endif
};

}  // namespace

std::vector<volume_target> targets_that_can(volume_ability ability) {
  std::vector<volume_target> able;
  for (const volume_target& target : TARGETS) {
    // This relies on the enumerators' order: asking for upload gives the upload and posix rows but
    // not the read ones.
    if (target.ability >= ability) able.push_back(target);
  }
  return able;
}

const std::string& target_test::serve() {
  // served_ is declared after both directories, so it is destroyed before them. The URL returned
  // refers into it and changes with another call.
  served_ = GetParam().serve(backing.path(), scratch_);
  return served_.url;
}
