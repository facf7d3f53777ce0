// The render module's own lock, system functions and dependent-library loader.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "LoadDependLibrary.h"
#include "TamoMutex.h"
#include "TamoSystem.h"
#include "BuildPath.h"

namespace {

// Built beside this program by the test build.
const char kDepName[] = "render_dep_probe.dll";

// A second thread that takes the mutex once and lets it go again.
class Contender {
public:
    explicit Contender(CTamoMutex* mutex) : m_mutex(mutex) {
        m_thread = CreateThread(nullptr, 0, &Contender::Body, this, 0, nullptr);
    }
    ~Contender() {
        if (m_thread) {
            WaitForSingleObject(m_thread, INFINITE);
            CloseHandle(m_thread);
        }
    }
    // True once the thread has had the mutex; waits at most ms.
    bool Acquired(DWORD ms) { return WaitForSingleObject(m_thread, ms) == WAIT_OBJECT_0; }

private:
    static DWORD WINAPI Body(void* self) {
        Contender* c = static_cast<Contender*>(self);
        c->m_mutex->Lock();
        c->m_mutex->Unlock();
        return 0;
    }
    CTamoMutex* m_mutex;
    HANDLE m_thread;
};

// Long enough for a thread that could take the mutex to have done so; the
// check can only miss a fault, never invent one.
const DWORD kBlockedWait = 200;
const DWORD kDeadlockWait = 20000;

TEST(TamoMutexTest, EarlyReleasedScopedLockDoesNotUnlockAgain) {
    CTamoMutex mutex;
    mutex.Lock();   // outer hold that must survive the scoped lock
    {
        CTamoAutoMutexLock lock(&mutex);
        lock.Unlock();
    }
    Contender other(&mutex);
    EXPECT_FALSE(other.Acquired(kBlockedWait)) << "the destructor released the outer hold";
    mutex.Unlock();
    EXPECT_TRUE(other.Acquired(kDeadlockWait));
}

TEST(TamoMutexTest, ScopedLockReleasesExactlyOnce) {
    CTamoMutex mutex;
    mutex.Lock();
    { CTamoAutoMutexLock lock(&mutex); }
    {
        Contender other(&mutex);
        EXPECT_FALSE(other.Acquired(kBlockedWait));
        mutex.Unlock();
        EXPECT_TRUE(other.Acquired(kDeadlockWait));
    }
    // With every hold given back, a fresh scoped lock and another thread
    // both get it.
    { CTamoAutoMutexLock lock(&mutex); }
    Contender later(&mutex);
    EXPECT_TRUE(later.Acquired(kDeadlockWait));
}

TEST(TamoMutexTest, RecursiveLockNeedsAsManyUnlocks) {
    CTamoMutex mutex;
    mutex.Lock();
    {
        CTamoAutoMutexLock nested(&mutex);   // same thread again: no deadlock
        mutex.Lock();
    }
    mutex.Unlock();
    // One hold is left.
    Contender other(&mutex);
    EXPECT_FALSE(other.Acquired(kBlockedWait));
    mutex.Unlock();
    EXPECT_TRUE(other.Acquired(kDeadlockWait));
}

struct FolderCase {
    const char* name;
    const char* folder;
};

TEST(TamoSystemTest, CutToFolderKeepsTheTrailingSeparator) {
    const FolderCase cases[] = {
        {"C:\\video\\bin\\Framix.dll", "C:\\video\\bin\\"},
        {"C:/video/bin/Framix.dll", "C:/video/bin/"},
        {"C:\\video/bin\\host.exe", "C:\\video/bin\\"},
        {"C:/video\\bin/host.exe", "C:/video\\bin/"},
        {"\\Framix.dll", "\\"},
        {"C:\\video\\", "C:\\video\\"},
        {"Framix.dll", ""},
    };
    for (const FolderCase& c : cases) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof(buffer));
        std::strcpy(buffer, c.name);
        TamoCutToFolder(buffer, sizeof(buffer));
        EXPECT_STREQ(c.folder, buffer) << c.name;
        // Everything behind the folder is cleared to the buffer's end.
        for (size_t i = std::strlen(c.folder); i < sizeof(buffer); ++i)
            ASSERT_EQ('\0', buffer[i]) << c.name << " byte " << i;
    }
}

TEST(TamoSystemTest, GetModulePathOfTheHostAndOfALibrary) {
    char buffer[1024];
    ASSERT_EQ(buffer, CTamoSystem::GetModulePath(nullptr, buffer, sizeof(buffer)));
    EXPECT_EQ(ownFolder(), buffer);

    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    ASSERT_NE(nullptr, kernel);
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, sizeof(system));
    CTamoSystem::GetModulePath(kernel, buffer, sizeof(buffer));
    EXPECT_EQ(0, lstrcmpiA((std::string(system) + "\\").c_str(), buffer));
}

TEST(TamoSystemTest, GetModulePathWithoutANameGivesCurrentFolder) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof(buffer));
    // Not a module: the platform gives no name.
    CTamoSystem::GetModulePath(reinterpret_cast<HMODULE>(0x10), buffer, sizeof(buffer));
    EXPECT_STREQ("./", buffer);
    for (size_t i = 2; i < sizeof(buffer); ++i)
        ASSERT_EQ('\0', buffer[i]);

    char tiny[2] = {'x', 'x'};
    CTamoSystem::GetModulePath(reinterpret_cast<HMODULE>(0x10), tiny, sizeof(tiny));
    EXPECT_STREQ(".", tiny);
    EXPECT_EQ(nullptr, CTamoSystem::GetModulePath(nullptr, tiny, 0));
    EXPECT_EQ(nullptr, CTamoSystem::GetModulePath(nullptr, nullptr, 16));
}

TEST(TamoSystemTest, GetModulePathCutsALongNameAndStaysTerminated) {
    std::string folder = ownFolder();   // e.g. "Z:\\...\\tests\\Render\\"
    ASSERT_GT(folder.size(), 4u);
    // Room for the folder and two characters of the file name: the cut name
    // still ends in the folder's separator plus two bytes, which are dropped.
    std::string buffer(folder.size() + 3, 'x');
    CTamoSystem::GetModulePath(nullptr, &buffer[0], static_cast<unsigned>(buffer.size()));
    EXPECT_EQ(folder, std::string(buffer.c_str()));
    EXPECT_EQ('\0', buffer.back());

    // Cut inside the folder: back to the last separator that survived.
    std::string small(4, 'x');   // "Z:\\" plus one more character, cut
    CTamoSystem::GetModulePath(nullptr, &small[0], 4);
    EXPECT_EQ(folder.substr(0, 3), std::string(small.c_str()));
}

TEST(TamoSystemTest, LoadLibraryTakesOnlyTheExactLowerCaseSuffix) {
    const std::string dep = ownFolder() + kDepName;
    ASSERT_EQ(nullptr, GetModuleHandleA(kDepName));
    const std::string base = dep.substr(0, dep.size() - 4);
    // Each refused name refers to the library that exists (the file system
    // ignores case), so only the suffix test can keep it from loading.
    const std::string refused[] = {
        base + ".DLL", base + ".Dll", base + ".dlL", base + ".dLl",
        base + ".exe", dep + ".bak", dep + " ", base + ".dl",
        "", "d", "dll", ".dl", "ll",
    };
    for (const std::string& path : refused) {
        EXPECT_EQ(nullptr, CTamoSystem::LoadLibrary(path.c_str())) << "'" << path << "'";
        EXPECT_EQ(nullptr, GetModuleHandleA(kDepName)) << "'" << path << "'";
    }
    EXPECT_EQ(nullptr, CTamoSystem::LoadLibrary(nullptr));

    HMODULE loaded = CTamoSystem::LoadLibrary(dep.c_str());
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(loaded, GetModuleHandleA(kDepName));
    EXPECT_NE(nullptr, CTamoSystem::GetProcAddress(loaded, "DepProbeValue"));
    EXPECT_TRUE(CTamoSystem::FreeLibrary(loaded));
    EXPECT_EQ(nullptr, GetModuleHandleA(kDepName));
}

// g_hModule is set once per process: both phases live in one test.
TEST(LoadDependLibraryTest, LoadsNothingBeforeSetModuleThenLoadsFromTheModuleFolder) {
    ASSERT_EQ(nullptr, g_hModule);
    EXPECT_EQ(nullptr, CLoadDependLibrary::Load(kDepName));
    EXPECT_EQ(nullptr, GetModuleHandleA(kDepName));

    // This program stands in for the module: the library lies in its folder.
    EXPECT_EQ(1, CLoadDependLibrary::SetModule(GetModuleHandleA(nullptr)));
    EXPECT_EQ(GetModuleHandleA(nullptr), g_hModule);

    EXPECT_EQ(nullptr, CLoadDependLibrary::Load(nullptr));
    EXPECT_EQ(nullptr, CLoadDependLibrary::Load(""));
    EXPECT_EQ(nullptr, CLoadDependLibrary::Load("render_dep_probe.DLL"));
    EXPECT_EQ(nullptr, GetModuleHandleA(kDepName));
    // Folder and name beyond 1023 characters would name another file.
    std::string longName(1024, 'a');
    longName += ".dll";
    EXPECT_EQ(nullptr, CLoadDependLibrary::Load(longName.c_str()));

    HMODULE loaded = CLoadDependLibrary::Load(kDepName);
    ASSERT_NE(nullptr, loaded);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(loaded, path, sizeof(path));
    EXPECT_EQ(0, lstrcmpiA((ownFolder() + kDepName).c_str(), path));
    CTamoSystem::FreeLibrary(loaded);

    // A name the module's folder lacks is not searched for elsewhere.
    EXPECT_EQ(nullptr, CLoadDependLibrary::Load("version.dll"));
    CLoadDependLibrary::SetModule(nullptr);
}

TEST(TamoSystemTest, GetCpuCountIsBoundedByTheLimit) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const int cpus = static_cast<int>(info.dwNumberOfProcessors);
    ASSERT_GT(cpus, 0);
    const struct {
        int limit;
        int expected;
    } cases[] = {
        {cpus + 1, cpus}, {cpus + 100, cpus}, {cpus, cpus}, {1, 1}, {0, 0}, {-5, -5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CTamoSystem::GetCpuCount(c.limit)) << "limit " << c.limit;
    if (cpus > 2) {
        EXPECT_EQ(2, CTamoSystem::GetCpuCount(2));
    }
}

TEST(TamoSystemTest, DupBufferAddsATerminatingZero) {
    const char data[3] = {'a', '\0', 'c'};
    char* copy = CTamoSystem::DupBuffer(data, 3);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0, std::memcmp(copy, data, 3));
    EXPECT_EQ('\0', copy[3]);
    delete[] copy;

    EXPECT_EQ(nullptr, CTamoSystem::DupBuffer(data, 0));
    EXPECT_EQ(nullptr, CTamoSystem::DupBuffer(nullptr, 3));
    // count + 1 does not fit: no copy rather than a write past a tiny array.
    EXPECT_EQ(nullptr, CTamoSystem::DupBuffer(data, 0xFFFFFFFFu));
}

TEST(TamoSystemTest, StrCmpComparesUnsignedBytes) {
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"", "", 0}, {"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1},
        {"ab", "abc", -1}, {"abc", "ab", 1}, {"\x80", "\x7f", 1}, {"a\xff", "a\x01", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CTamoSystem::StrCmp(c.a, c.b)) << c.a << " / " << c.b;
}

TEST(TamoSystemTest, SPrintfNeverWritesPastTheBuffer) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(5, CTamoSystem::SPrintf(buffer, sizeof(buffer), "%d-%s", 12, "ab"));
    EXPECT_STREQ("12-ab", buffer);
    char guarded[12];
    std::memset(guarded, 'g', sizeof(guarded));
    EXPECT_EQ(-1, CTamoSystem::SPrintf(guarded, 8, "%s", "0123456789"));
    EXPECT_STREQ("0123456", guarded);
    EXPECT_EQ('g', guarded[8]);
    EXPECT_EQ(-1, CTamoSystem::SPrintf(guarded, 0, "%s", "a"));
}

TEST(TamoSystemTest, StrNCopyPadsAndDoesNotTerminateAtTheCount) {
    char buffer[6];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(buffer, CTamoSystem::StrNCopy(buffer, "ab", 5));
    EXPECT_EQ(0, std::memcmp(buffer, "ab\0\0\0x", 6));
    CTamoSystem::StrNCopy(buffer, "abcdefg", 4);
    EXPECT_EQ(0, std::memcmp(buffer, "abcd\0x", 6));
}

} // namespace
