/*
 * Checks the search for the process holding a flock, first in a fixed lock table and then on a
 * real file that the test locks itself. The file is queried before the lock is taken, so the later
 * answer can only come from the lock.
 */
#include "common/posix/lock_holder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <fstream>
#include <string>

#include "common/unique_fd.h"
#include "support/scratch_folder.h"

namespace {

TEST(LockHolder, finds_the_flock_holder_of_one_inode_only) {
    // For device 00:19, inode 7, four entries must be passed over to reach 55: 11 is a POSIX lock,
    // 22 is on inode 8, 33 only waits (the arrow), and 44 is on device 0a:1b.
    const std::string locks =
        "1: POSIX  ADVISORY  WRITE 11 00:19:7 0 EOF\n"
        "2: FLOCK  ADVISORY  WRITE 22 00:19:8 0 EOF\n"
        "2: -> FLOCK  ADVISORY  WRITE 33 00:19:7 0 EOF\n"
        "3: FLOCK  ADVISORY  WRITE 44 0a:1b:7 0 EOF\n"
        "4: FLOCK  ADVISORY  WRITE 55 00:19:7 0 EOF\n"
        "garbage line\n";
    EXPECT_EQ(fwx::findFlockHolder(locks, 0x00, 0x19, 7), 55);
    EXPECT_EQ(fwx::findFlockHolder(locks, 0x0a, 0x1b, 7), 44) << "major and minor are hex";
    EXPECT_EQ(fwx::findFlockHolder(locks, 0x00, 0x19, 9), 0);
    EXPECT_EQ(fwx::findFlockHolder("", 0, 0, 0), 0);
}

TEST(LockHolder, names_the_holder_of_a_path_without_opening_it) {
    const fwxtest::ScratchFolder folder("lock-holder");
    const std::string path = folder.file("device");
    std::ofstream(path) << "";
    EXPECT_EQ(fwx::describeLockHolderOf(path), "");
    const fwx::UniqueFd held(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held);
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(fwx::describeLockHolderOf(path).rfind("process " + std::to_string(::getpid()), 0),
              0u);
    EXPECT_EQ(fwx::describeLockHolderOf(folder.file("missing")), "");
}

}  // namespace
