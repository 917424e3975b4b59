// The window's choice of renderer: the machine's render nodes, the stored answer of an earlier
// probe and the command line, on directories made by the test (no GPU needed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sdl/RendererChoice.h"

using namespace stage;
namespace fs = std::filesystem;

namespace {

// A machine made of files: dri/ holds its render nodes and sys/ the driver link of each, all under
// a fresh temporary directory. A test adds nodes with node(), takes the paths from inputs() and
// passes them to chooseRenderer, so nodes of the host play no part in the answer. The tree goes
// when the object does.
struct Machine {
    Machine() {
        // mkdtemp overwrites the X's in place, so the template has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/pipfuse-choice-XXXXXX";
        root = mkdtemp(tmpl);
        fs::create_directories(root / "dri");
        fs::create_directories(root / "sys");
    }
    ~Machine() {
        // With an error_code remove_all reports instead of throwing; an exception leaving a
        // destructor would end the whole test run.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // A render node served by `driver` (its sysfs link, as the kernel makes it).
    void node(const std::string& name, const std::string& driver) {
        std::ofstream(root / "dri" / name) << "";
        fs::create_directories(root / "sys" / name / "device");
        // The target under drivers/ is never created, so the link dangles. Only its text matters:
        // the last component is the driver's name, as in "renderD128:i915".
        fs::create_directory_symlink(root / "drivers" / driver,
                                     root / "sys" / name / "device" / "driver");
    }
    RendererChoiceInputs inputs(const std::string& requested = "auto") const {
        RendererChoiceInputs in;
        in.requested = requested;
        in.renderNodeDir = (root / "dri").string();
        in.driverDir = (root / "sys").string();
        // The constructor makes no cache directory, so storeProbe has to create it before it can
        // write here.
        in.probeFile = (root / "cache" / "renderer-probe").string();
        return in;
    }
    fs::path root;
};

// One row of the table below. Rows are filled by position, so a new field in the middle shifts the
// values after it.
struct ChoiceCase {
    const char* name;
    std::string requested;
    std::vector<std::pair<std::string, std::string>> nodes;  // name, driver
    // Empty means that no probe is stored before the choice.
    std::string stored;                                      // GL_RENDERER of a stored probe
    // Stores the answer under a key that does not belong to this row's nodes.
    bool storedForOtherNodes = false;
    // Goes into the inputs directly, so no row has to alter the environment of the test process.
    bool forceSoftwareEnv = false;
    RendererKind kind;
    bool probe;
    // A part of the expected reason, not the whole text.
    std::string reasonHas;
};

// googletest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class RendererChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(RendererChoiceTest, PicksTheBackendAndSaysWhy) {
    const ChoiceCase& c = GetParam();
    Machine m;
    for (const auto& [n, d] : c.nodes) m.node(n, d);
    RendererChoiceInputs in = m.inputs(c.requested);
    in.forceSoftwareEnv = c.forceSoftwareEnv;
    if (!c.stored.empty()) {
        // This first call only yields the key for the present nodes. An answer stored under it is
        // found by the second call below; one stored under "renderD129:other", a node no row
        // creates, is not.
        const std::string key = chooseRenderer(in).probeKey;
        // Fatal, because without the stored answer the rest would check a different situation from
        // the one the row names.
        ASSERT_TRUE(
            storeProbe(in.probeFile, c.storedForOtherNodes ? "renderD129:other" : key, c.stored));
    }
    const RendererChoice got = chooseRenderer(in);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.probe, c.probe);
    EXPECT_NE(got.reason.find(c.reasonHas), std::string::npos) << got.reason;
}

// The first row gives an amdgpu node and a hardware answer, which both speak for Gl, so Software
// can come from the request alone. The two rows that expect a probe also expect Gl.
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererChoiceTest,
    ::testing::Values(
        ChoiceCase{"asked for software",
                   "software",
                   {{"renderD128", "amdgpu"}},
                   "AMD Radeon",
                   false,
                   false,
                   RendererKind::Software,
                   false,
                   "as asked"},
        ChoiceCase{"asked for gl", "gl", {}, "", false, false, RendererKind::Gl, false, "as asked"},
        ChoiceCase{"no render node",
                   "auto",
                   {},
                   "",
                   false,
                   false,
                   RendererKind::Software,
                   false,
                   "no usable DRM render node"},
        ChoiceCase{"software GL forced by the environment",
                   "auto",
                   {{"renderD128", "i915"}},
                   "",
                   false,
                   true,
                   RendererKind::Software,
                   false,
                   "LIBGL_ALWAYS_SOFTWARE"},
        ChoiceCase{"a node and no stored answer: probe",
                   "auto",
                   {{"renderD128", "i915"}},
                   "",
                   false,
                   false,
                   RendererKind::Gl,
                   true,
                   "renderD128:i915"},
        ChoiceCase{"stored answer: hardware",
                   "auto",
                   {{"renderD128", "amdgpu"}},
                   "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)",
                   false,
                   false,
                   RendererKind::Gl,
                   false,
                   "earlier probe"},
        ChoiceCase{"stored answer: llvmpipe behind a virtual node",
                   "auto",
                   {{"renderD128", "vgem"}},
                   "llvmpipe (LLVM 15.0.6, 256 bits)",
                   false,
                   false,
                   RendererKind::Software,
                   false,
                   "llvmpipe"},
        ChoiceCase{"stored answer of other nodes: probe again",
                   "auto",
                   {{"renderD128", "i915"}},
                   "llvmpipe (LLVM 15.0.6, 256 bits)",
                   true,
                   false,
                   RendererKind::Gl,
                   true,
                   "one-time probe"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& i) {
        std::string n;
        // Test names may not hold spaces or punctuation: "no render node" becomes
        // "no_render_node". Two rows whose names differ in punctuation only would get the same
        // name, which googletest refuses.
        for (const char* c = i.param.name; *c; ++c) n += std::isalnum(*c) ? *c : '_';
        return n;
    });

// Renderer strings carry versions and details, so a part of the text has to decide: the zink one
// counts as software for the llvmpipe inside its brackets.
TEST(RendererChoice, SoftwareRasterisersCountAsNoDriver) {
    for (const char* soft : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer",
                             "SwiftShader Device (Subzero)", "zink (llvmpipe (LLVM 15.0.6))"})
        EXPECT_TRUE(isSoftwareRasteriser(soft)) << soft;
    for (const char* hard : {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "AMD Radeon RX 6600",
                             "NVIDIA GeForce GTX 1060/PCIe/SSE2", "Mali-G52", "V3D 4.2"})
        EXPECT_FALSE(isSoftwareRasteriser(hard)) << hard;
}

TEST(RendererChoice, AnUnwritableProbeFileIsReportedAndChangesNothing) {
    Machine m;
    const fs::path blocker = m.root / "file";
    // The temporary stream closes at the end of the statement, so the plain file is there before
    // storeProbe tries to go below it.
    std::ofstream(blocker) << "x";
    // A directory cannot be made under a plain file.
    EXPECT_FALSE(storeProbe((blocker / "renderer-probe").string(), "renderD128:i915", "AMD"));
    // An empty path is a failure to report as well, not a silent success.
    EXPECT_FALSE(storeProbe("", "renderD128:i915", "AMD"));
}

}  // namespace
