// The set-up helper's flow through a recording system, and how it takes its
// folder from the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bootcue/setup.h"

namespace {

// Cuts each character down to a char, which keeps ASCII text intact; the folders, names and
// accounts here are all ASCII.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

TEST(BootcueFolder, BlanksQuotesAndTheFinalBackslash) {
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"C:\\Program Files\\Korvane\\HaldenPanel2\\", "C:\\Program Files\\Korvane\\HaldenPanel2\\"},
        {L"C:\\Program Files\\Korvane\\HaldenPanel2", "C:\\Program Files\\Korvane\\HaldenPanel2\\"},
        {L"\"C:\\Program Files\\Korvane\\HaldenPanel2\\\"", "C:\\Program Files\\Korvane\\HaldenPanel2\\"},
        {L"  \"C:\\Program Files\\Korvane\\HaldenPanel2\"\t ", "C:\\Program Files\\Korvane\\HaldenPanel2\\"},
        {L"D:\\", "D:\\"},
        {L"", ""},
        {nullptr, ""},
        {L"   ", ""},
        {L"\"\"", ""},
    };
    for (const auto& c : cases) {
        // The null case needs its own text, since a wstring cannot be built from a null pointer.
        SCOPED_TRACE(c.first ? Narrow(c.first) : "(null)");
        EXPECT_EQ(Narrow(InstallFolderFromArguments(c.first)), c.second);
    }
}

// Records what the helper does; the task shows up after `taskAppearsAfter`
// looks once it was created (or at once when it existed before).
class Recorder : public SetupSystem {
public:
    BOOL service = TRUE;
    bool answerYes = true;
    // Well above 16, so a test that does not set a type takes the log-on task path.
    DWORD osType = 0xFFFFFFFFu;
    std::wstring user = L"maria";
    bool taskExisted = false;
    int taskAppearsAfter = 0;
    // Moves only in Pause, so the wait for a task takes no real time and its number of pauses is
    // exact.
    DWORD clock = 0;
    // Holds the preparation, the question and every change to the system, in order. Mere look-ups
    // such as OsType and IsTaskThere leave no entry, so the tests do not depend on how often they
    // are made.
    std::vector<std::string> log;

    BOOL PrepareScheduler() override {
        log.push_back("prepare");
        return service;
    }
    bool AskStartWithSystem() override {
        log.push_back("ask");
        return answerYes;
    }
    DWORD OsType() override { return osType; }
    std::wstring UserName() override { return user; }
    int IsTaskThere(const std::wstring&) override {
        ++m_looks;
        // With taskAppearsAfter at 2 and the task created after look 1, looks 2 and 3 still miss
        // it and look 4, the third since creation, finds it. That makes two pauses.
        if (m_created && m_looks > m_createdAtLook + taskAppearsAfter) return 1;
        return taskExisted ? 1 : 0;
    }
    int CreateTask(const std::wstring& application, const std::wstring& taskName,
                   const std::wstring& account) override {
        log.push_back("create " + Narrow(application) + "|" + Narrow(taskName) + "|" + Narrow(account));
        // Without the service no task comes into being, so later looks go on finding nothing.
        m_created = service != FALSE;
        m_createdAtLook = m_looks;
        return m_created ? 1 : 0;
    }
    int DeleteTask(const std::wstring& taskName) override {
        log.push_back("delete " + Narrow(taskName));
        return 1;
    }
    void WriteRunValue(const std::wstring& folder) override { log.push_back("run value " + Narrow(folder)); }
    void DeleteRunValue() override { log.push_back("run value deleted"); }
    DWORD Ticks() override { return clock; }
    void Pause(DWORD ms) override {
        clock += ms;
        ++pauses;
    }
    int pauses = 0;

private:
    bool m_created = false;
    int m_looks = 0;
    int m_createdAtLook = 0;
};

const wchar_t kFolderArg[] = L"\"C:\\Program Files\\Korvane\\HaldenPanel2\"";
const std::string kFolder = "C:\\Program Files\\Korvane\\HaldenPanel2\\";
// Shows how the task name is formed, a fixed prefix followed by the user name. It is built from
// kFolder, which must stay above it, as objects in one source file are initialized from top to
// bottom.
const std::string kCreate = "create " + kFolder + "KRAppLoader.exe|KorvaneHaldenPanelmaria|maria";

// Not even "prepare" may be logged: the empty folder has to end the run before the scheduler is
// touched.
TEST(BootcueFlow, NoArgumentAsksNothing) {
    for (const wchar_t* args : {L"", L"  "}) {
        Recorder r;
        EXPECT_EQ(RunBootcue(args, r), 0);
        EXPECT_TRUE(r.log.empty());
    }
}

TEST(BootcueFlow, RunValueBelowSixteen) {
    // The task is not involved here, yet "prepare" is expected in both logs, because the scheduler
    // is prepared before the system type is looked at.
    for (DWORD os : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(os);
        Recorder yes;
        yes.osType = os;
        EXPECT_EQ(RunBootcue(kFolderArg, yes), 0);
        EXPECT_EQ(yes.log, (std::vector<std::string>{"prepare", "ask", "run value " + kFolder}));
        Recorder no;
        no.osType = os;
        no.answerYes = false;
        RunBootcue(kFolderArg, no);
        EXPECT_EQ(no.log, (std::vector<std::string>{"prepare", "ask", "run value deleted"}));
    }
}

struct TaskCase {
    const char* name;
    DWORD os;
    BOOL service;
    bool yes;
    bool existed;
    // Looks after creation that still miss the task; 1000 is more than the wait can make, so the
    // task never shows.
    int appearsAfter;
    std::vector<std::string> actions;  // after "prepare", "ask"
    // Stands for the length of the wait. At the limit it is 5000 / 100 = 50: the loop pauses at 0,
    // 100 and so on up to 4900 ms and stops when 5000 are reached.
    int pauses;
};

// The type code counts as a whole unsigned number: 0x80000004 has 4 in its low bits but is far
// above 16, so it takes the task and not the Run value. Cancel deletes without looking first, and
// neither a missing service nor a missing task prevents that.
TEST(BootcueFlow, LogonTaskFromSixteenUp) {
    const std::string del = "delete KorvaneHaldenPanelmaria";
    const TaskCase cases[] = {
        {"created, found at once", 0xFFFFFFFFu, TRUE, true, false, 0, {kCreate}, 0},
        {"created, found on the third look", 16, TRUE, true, false, 2, {kCreate}, 2},
        {"64-bit XP uses the task", 0x80000004u, TRUE, true, false, 0, {kCreate}, 0},
        {"an existing task is kept", 32, TRUE, true, true, 0, {}, 0},
        {"no service: nothing made, the limit ends the wait", 0x80000010u, FALSE, true, false, 0, {},
         static_cast<int>(kTaskWaitLimitMs / kTaskPollMs)},
        {"a task that never shows ends at the limit", 0xFFFFFFFFu, TRUE, true, false, 1000, {kCreate},
         static_cast<int>(kTaskWaitLimitMs / kTaskPollMs)},
        {"cancel deletes", 0xFFFFFFFFu, TRUE, false, true, 0, {del}, 0},
        {"cancel deletes without the service too", 16, FALSE, false, false, 0, {del}, 0},
    };
    for (const TaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, since its look counter, clock and log keep growing through
        // a run.
        Recorder r;
        r.osType = c.os;
        r.service = c.service;
        r.answerYes = c.yes;
        r.taskExisted = c.existed;
        r.taskAppearsAfter = c.appearsAfter;
        EXPECT_EQ(RunBootcue(kFolderArg, r), 0);
        std::vector<std::string> expected = {"prepare", "ask"};
        expected.insert(expected.end(), c.actions.begin(), c.actions.end());
        EXPECT_EQ(r.log, expected);
        EXPECT_EQ(r.pauses, c.pauses);
    }
}

// An empty user name gives an empty task name, and the run ends there for either answer. No pauses
// shows that the wait is not entered, which would otherwise look for a nameless task until the
// limit.
TEST(BootcueFlow, WithoutAUserNameTheTaskIsLeftAlone) {
    for (bool yes : {true, false}) {
        Recorder r;
        r.user.clear();
        r.answerYes = yes;
        RunBootcue(kFolderArg, r);
        EXPECT_EQ(r.log, (std::vector<std::string>{"prepare", "ask"}));
        EXPECT_EQ(r.pauses, 0);
    }
}

}  // namespace
