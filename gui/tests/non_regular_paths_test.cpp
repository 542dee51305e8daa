// Every place in every program that opens a path a user gave, against a named pipe, a folder and a
// device node: each refuses it at once, as it refuses a file that it cannot read or write, and
// leaves the node as it was. Programs run as children killed at a time limit; the workbench runs
// in this process, where a watchdog releases a FIFO that something still waits on at the limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "gui/tests/fixture.h"
#include "gui/vcl/media_player.h"
#include "gui/workbench/main_form.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/special_nodes.h"

namespace {

namespace fs = std::filesystem;
using qelo::support::DistTool;
using qelo::support::ProgramRun;
using qelo::support::RunProgram;

// Shared by the child processes and the watchdog, so both kinds of run get the same time.
constexpr int kLimitMs = 10000;

// After the limit, opens and closes the FIFO at path again and again until the guarded call
// returns: a reader or writer blocked in its open then goes on and meets an empty pipe.
class FifoWatchdog {
  public:
    // The guarded call runs on the constructing thread while Run waits on its own; the time limit
    // starts counting here.
    explicit FifoWatchdog(std::string path) : path_(std::move(path)), thread_([this] { Run(); }) {}
    ~FifoWatchdog() {
        {
            // The flag changes under the mutex, so Run cannot check it, miss the notification and
            // then sleep on.
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        // The join must finish before the members go, because Run uses the path, the mutex and the
        // condition variable until it returns.
        thread_.join();
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;
    // Tells whether the limit has passed so far, so it has to be asked after the guarded call and
    // before the destructor.
    bool Released() {
        std::lock_guard<std::mutex> lock(mutex_);
        return released_;
    }

  private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        // wait_for returns the value of the predicate: true means that the guarded call ended in
        // time, and released_ stays false.
        if (wake_.wait_for(lock, std::chrono::milliseconds(kLimitMs), [this] { return done_; }))
            return;
        // Set before the first open, so that a call which overran the limit is reported even if it
        // was not the FIFO that held it up.
        released_ = true;
        while (!done_) {
            // On Linux, opening a FIFO for both reading and writing succeeds without a peer and
            // wakes an open blocked in either direction. O_NONBLOCK keeps this thread from getting
            // stuck itself, and O_CLOEXEC keeps the descriptor out of child processes.
            const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            // The open may fail, for example on a folder, which cannot be opened for writing; the
            // loop then just tries again.
            if (fd >= 0) ::close(fd);
            // The wait gives up the mutex, which lets the destructor set done_; without it the
            // loop would hold the lock and never end.
            wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; });
        }
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool released_ = false;
    // Declared last because members are initialized in order of declaration: the thread starts at
    // once and needs the mutex, the condition variable and both flags already in place.
    std::thread thread_;
};

using qelo::support::kNodeKinds;
using qelo::support::NodeKind;

// What a program showed: its exit code and standard error.
std::string Shown(const ProgramRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n" + run.err;
}

// Builds the expected text in the same layout as Shown, so exit code and messages are checked by
// one string comparison.
std::string ShownExit(int code, const std::string& err) {
    return "exit " + std::to_string(code) + "\n" + err;
}

// One entry point: where the node stands, how to run it, and what it must show for a node.
struct EntryPoint {
    const char* name;
    // The test puts the node at this path before run is called and removes it afterwards.
    std::string node;
    std::function<std::string()> run;
    // Receives the reason that belongs to the kind of node; entries whose message does not depend
    // on the kind ignore it.
    std::function<std::string(const std::string& why)> expected;
};

class NonRegularPathTest : public WorkbenchTest {
  protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        // Ends in a slash because file names are appended to it directly.
        nodes_ = folder_ + "nodes/";
        // A writer blocked on a FIFO that the watchdog released writes into a pipe nobody reads.
        oldPipeHandler_ = std::signal(SIGPIPE, SIG_IGN);
        WriteFile("setup.ini",
                  "[System]\nSysChk=0\n[Y1]\nSymbol=Q3K10\nSize=10240\nVout=3\nCout=1\nPack=3\n");
        // The file is there for the sake of its folder, in which the node for the check-sum log is
        // made later.
        WriteFile("temp/.keep", "");
        // The checker of the Writer page's query confirms every image.
        WriteScript("bin/qelchk", "printf 'Check Sum: [1A2B] Verify OK.\\n' >> \"$3\"");
        // A script without commands, so that the only thing qelgen can complain about is its log.
        WriteFile("nodes/empty.lns", "");
        // The four letters and 28 zero bytes make 32 bytes, so the chip name starts at offset 32.
        WriteFile("nodes/image.dat", std::string("Qelo") + std::string(28, '\0') + "Qelo3k10");
        StartWorkbench();
        desktop_.sounds.clear();
        // A sound in group 1, so that a compile gets as far as its save dialog.
        const std::vector<std::string> sound = {"a.wav", "8000",           "100",  "8-bit PCM",
                                                "",      nodes_ + "a.wav", "I0001"};
        for (int c = 0; c < 7; ++c) Form1->SG_FileList->SetCell(c, 1, sound[c]);
        // The item is the sound's I0001 followed by one digit for its busy output, here 1.
        Form1->SG_GrpList->SetCell(5, 1, "I00011");
    }
    void TearDown() override {
        std::signal(SIGPIPE, oldPipeHandler_);
        WorkbenchTest::TearDown();
    }

    // nodes_ serves as the working folder, which is why the entries can pass bare names such as
    // empty.lns.
    ProgramRun Run(const std::string& tool, const std::vector<std::string>& args) const {
        return RunProgram(DistTool(tool), args, nodes_, kLimitMs);
    }

    void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    std::string Compile(const std::string& image) {
        desktop_.boxes.clear();
        // The answer to the save dialog has to be queued before the click, since the dialog comes
        // up while the click is being handled.
        desktop_.choices.push_back({image});
        // A script left by an earlier compile would count as a step that ran; removing a file that
        // does not exist is no error.
        fs::remove(folder_ + "temp/Script.txt");
        Click(Form1->BT_Compile);
        std::string shown;
        for (const auto& b : desktop_.boxes) shown += b.caption + ": " + b.text + "\n";
        return shown + (fs::exists(folder_ + "temp/Script.txt") ? "a step ran" : "no step ran");
    }

    // A new entry point is one more row: the node's place, the run, and what it shows then.
    std::vector<EntryPoint> EntryPoints() {
        const std::string node = nodes_ + "node";
        // The wave is named on the first line of the script, hence the ":1:" in the message
        // expected from pakvox.
        WriteFile("nodes/Script.txt", ".PCM I0001 = \"" + node +
                                          "\"\n.Global $Offset = 600h\n"
                                          ".Section[1] $Groups = I0001 (8000) :1\n");
        // The output is an ordinary file here, so only the added input can be refused.
        WriteFile("nodes/add.lns", "%OutFile@=\"out.dat\"\n%AddFile@=\"" + node + "\"\n");
        WriteFile("nodes/out.lns", "%OutFile@=\"" + node + "\"\n");
        WriteFile("nodes/dup.lns", "%OutFile@=\"out.dat\"\n%DupFile@=\"" + node + "\"\n");
        // Silence needs no wave file, so pakvox gets as far as its output before it meets the
        // node.
        WriteFile("nodes/Silence.txt",
                  ".Global $Offset = 600h\n.Silence S = 8\n.Section[1] $Groups = S (8000) :0\n");
        const std::string compileFailed = "Error!: Compile failed!\nno step ran";
        // The lambdas copy the local strings because they run after this function has returned;
        // captured by reference, node and compileFailed would dangle.
        return {
            {"qelgen's link script", node, [=] { return Shown(Run("qelgen", {node})); },
             [=](const std::string& why) {
                 return ShownExit(-2, "qelgen: " + node + " " + why + "\n");
             }},
            {"qelgen's log", node,
             [=] {
                 return Shown(Run("qelgen", {"empty.lns", node}));
             },
             [=](const std::string& why) {
                 // A log that cannot be opened is reported but does not fail the run: the exit
                 // code stays 0.
                 return ShownExit(0, "qelgen: " + node + " " + why + "\n");
             }},
            {"qelgen's AddFile@ input", node, [=] { return Shown(Run("qelgen", {"add.lns"})); },
             [=](const std::string& why) {
                 return ShownExit(-4, "qelgen: " + node + " " + why + "\n");
             }},
            {"qelgen's OutFile@ image", node, [=] { return Shown(Run("qelgen", {"out.lns"})); },
             [=](const std::string& why) {
                 return ShownExit(-4, "qelgen: " + node + " " + why + "\n");
             }},
            {"qelgen's DupFile@ image", node, [=] { return Shown(Run("qelgen", {"dup.lns"})); },
             [=](const std::string& why) {
                 return ShownExit(-4, "qelgen: " + node + " " + why + "\n");
             }},
            {"qelchk's image", node,
             [=] {
                 return Shown(Run("qelchk", {node, "1000"}));
             },
             [=](const std::string& why) {
                 return ShownExit(-2, "qelchk: " + node + " " + why + "\n");
             }},
            {"qelchk's log", node,
             [=] {
                 return Shown(Run("qelchk", {"missing.dat", "8", node}));
             },
             [=](const std::string& why) {
                 // Two messages are expected: after refusing the log, qelchk goes on to the image,
                 // which does not exist, and still ends with -2.
                 return ShownExit(-2, "qelchk: " + node + " " + why +
                                          "\nqelchk: missing.dat cannot be opened: No such file "
                                          "or directory\n");
             }},
            {"pakvox's script", node,
             [=] {
                 return Shown(Run("pakvox", {node, "out.pvx"}));
             },
             [=](const std::string& why) { return ShownExit(2, node + ": " + why + "\n"); }},
            {"pakvox's output", node,
             [=] {
                 return Shown(Run("pakvox", {nodes_ + "Silence.txt", node}));
             },
             [=](const std::string& why) {
                 return ShownExit(5, node + ": cannot be written: " + why + "\n");
             }},
            {"pakvox's wave", node,
             [=] {
                 return Shown(Run("pakvox", {nodes_ + "Script.txt", "out.pvx"}));
             },
             [=](const std::string& why) {
                 return ShownExit(
                     4, nodes_ + "Script.txt:1: wave file \"" + node + "\" of I0001 " + why + "\n");
             }},
            {"qel3kwriter's image", node,
             [=] {
                 return Shown(Run("qel3kwriter", {"Program", node}));
             },
             [=](const std::string& why) {
                 return ShownExit(-3, "qel3kwriter: " + node + " " + why + "\n");
             }},
            {"qelwriter's image", node,
             [=] {
                 return Shown(Run("qelwriter", {"Verify", node}));
             },
             [=](const std::string& why) {
                 return ShownExit(-3, "qelwriter: " + node + " " + why + "\n");
             }},
            {"the simulator's chip content", node,
             [=] {
                 return Shown(Run("qelwritersim", {"--socket", nodes_ + "writer.sock", "--chip",
                                                   "Qelo3k10", "--chip-file", node}));
             },
             [=](const std::string& why) {
                 return ShownExit(
                     1, "qelwritersim: " + node + ": the chip content file " + why + "\n");
             }},
            // Refused at start, before it listens.
            {"the simulator's save file", node,
             [=] {
                 return Shown(Run("qelwritersim", {"--socket", nodes_ + "writer.sock", "--chip",
                                                   "Qelo3k10", "--save", node}));
             },
             [=](const std::string& why) {
                 return ShownExit(
                     1, "qelwritersim: " + node + ": cannot save the chip content: " + why + "\n");
             }},
            {"the Writer page's Load File", node,
             [=] {
                 Form1->PC_PageSelect->SetActivePage(Form1->Writer);
                 desktop_.choices.push_back({node});
                 Click(Form1->B_LoadFile);
                 return Form1->L_Status->Caption() + "|" + Form1->L_FileName->Caption();
             },
             [](const std::string&) { return std::string("This file is not an Qelo DAT file!|"); }},
            {"the check-sum query's log", folder_ + "temp/temp.csm",
             [=] { return Form1->GetDatCheckSum(nodes_ + "image.dat", "002800").text; },
             [](const std::string&) { return std::string("DAT file load error!"); }},
            {"Edit, which reads the wave again", nodes_ + "a.wav",
             [=] {
                 Form1->PC_PageSelect->SetActivePage(Form1->Compile);
                 // The run for the previous kind of node left the row compressed; without this
                 // reset Edit would switch it back to 8-bit PCM instead. A compressed wave takes
                 // half a byte per sample plus 4, so no samples give the expected size of 4.
                 Form1->SG_FileList->SetCell(3, 1, "8-bit PCM");
                 Form1->SG_FileList->SetRow(1);
                 // A mouse click on a disabled button does nothing, so this case gets a text of
                 // its own instead of showing unchanged cells.
                 if (!Form1->BT_EditFL->Enabled()) return std::string("Edit is disabled");
                 Click(Form1->BT_EditFL);
                 return Form1->SG_FileList->Cell(3, 1) + " " + Form1->SG_FileList->Cell(2, 1);
             },
             // As a wave that was deleted: no samples.
             [](const std::string&) { return std::string("4-bit ADPCM 4"); }},
            {"the preview's player", node,
             [=] {
                 vcl::TMediaPlayer player(nullptr);
                 player.FileName = node;
                 try {
                     player.Open();
                     return std::string("opened");
                 } catch (const vcl::EMCIDeviceError& e) {
                     return std::string(e.what());
                 }
             },
             [=](const std::string& why) { return node + ": " + why; }},
            {"the compile's image", nodes_ + "song.dat",
             [=] { return Compile(nodes_ + "song.dat"); },
             [=](const std::string&) { return compileFailed; }},
            {"the compile's report", nodes_ + "song.log",
             [=] { return Compile(nodes_ + "song.dat"); },
             [=](const std::string&) { return compileFailed; }},
        };
    }

    std::string nodes_;

  private:
    void (*oldPipeHandler_)(int) = SIG_DFL;
};

TEST_F(NonRegularPathTest, EveryEntryPointRefusesAtOnceAndLeavesTheNode) {
    QELO_WHERE_DEVICE_NODES_CAN_BE_MADE();
    qelo::support::SpecialNodes nodes;
    for (const NodeKind& kind : kNodeKinds) {
        // Called anew for each kind, which also writes the scripts again before the next round of
        // runs.
        for (const EntryPoint& entry : EntryPoints()) {
            SCOPED_TRACE(std::string(entry.name) + ", a " + kind.name);
            ASSERT_TRUE(nodes.Make(entry.node, kind)) << std::strerror(errno);
            std::string shown;
            bool released = false;
            {
                // The inner scope ends the watchdog's thread before the node is checked and
                // removed, so nothing else touches the path by then.
                FifoWatchdog watchdog(entry.node);
                shown = entry.run();
                released = watchdog.Released();
            }
            EXPECT_FALSE(released) << "it was still waiting at the limit";
            // An expectation that does not stop the test, so the node is still removed below and
            // the remaining entries run.
            EXPECT_TRUE(qelo::support::IsNode(entry.node, kind))
                << "the node was removed or replaced";
            EXPECT_EQ(shown, entry.expected(kind.why));
            // Most entries share one path, so it has to be free before the next node is made
            // there.
            nodes.Remove(entry.node);
        }
    }
}

}  // namespace
