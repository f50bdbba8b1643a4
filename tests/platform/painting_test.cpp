// The window paints its page on the CPU wherever GL is software or unknown,
// and on the graphics card only where a real one answers.
#include "platform/painting.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// GL_RENDERER strings as Mesa and the GPU drivers report them.
struct RendererCase {
  // Passed to the check as it stands and also printed when the check fails, because these cases
  // have no name of their own.
  const char* renderer;
  bool software;
};

class SoftwareRendererTest : public ::testing::TestWithParam<RendererCase> {};

TEST_P(SoftwareRendererTest, TellsSoftwareFromHardware) {
  // Streaming the string makes a failure name the driver; otherwise the report would only show the
  // case's index.
  EXPECT_EQ(is_software_renderer(GetParam().renderer), GetParam().software) << GetParam().renderer;
}

// Two rows pin down the matching. "LLVMPIPE" in capitals still counts as software, so letter case
// must not matter. A hardware string that also contains "LLVM 15.0.6" must come out false, so
// looking for "LLVM" alone would be too broad. An empty string is not software.
INSTANTIATE_TEST_SUITE_P(Renderers, SoftwareRendererTest,
                         ::testing::Values(RendererCase{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
                                           RendererCase{"softpipe", true}, RendererCase{"Software Rasterizer", true},
                                           RendererCase{"Mesa X11 swrast", true},
                                           RendererCase{"Google SwiftShader", true},
                                           RendererCase{"D3D12 (Microsoft Basic Render Driver)", true},
                                           RendererCase{"LLVMPIPE (LLVM 17.0.0, 128 bits)", true},
                                           RendererCase{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
                                           RendererCase{"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", false},
                                           RendererCase{"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
                                           RendererCase{"virgl (Intel(R) Xe Graphics)", false},
                                           RendererCase{"", false}));

struct ChoiceCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // or underscores.
  const char* name;
  // Filled with designated initialisers: a field a case leaves out keeps its default, and those
  // named must follow declaration order.
  GlFacts facts;
  Painting expected;
};

class ChoosePaintingTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoosePaintingTest, PaintsOnTheGpuOnlyWhereOneIsThere) {
  EXPECT_EQ(choose_painting(GetParam().facts), GetParam().expected);
}

// The forced value beats detection both ways: "gpu" wins with no render node and no renderer,
// "cpu" wins over a hardware renderer. Without it, one missing condition is enough for the CPU. A
// renderer of nullopt means the CPU too.
INSTANTIATE_TEST_SUITE_P(
    Choices, ChoosePaintingTest,
    ::testing::Values(
        ChoiceCase{"NoRenderNode", {.render_node = false, .renderer = "Mesa Intel(R) UHD Graphics 620"}, Painting::cpu},
        ChoiceCase{
            "SoftwareRenderer", {.render_node = true, .renderer = "llvmpipe (LLVM 15.0.6, 256 bits)"}, Painting::cpu},
        ChoiceCase{"NoContext", {.render_node = true, .renderer = std::nullopt}, Painting::cpu},
        ChoiceCase{"SoftwareAskedFor",
                   {.render_node = true, .forced_software = true, .renderer = "Mesa Intel(R) UHD Graphics 620"},
                   Painting::cpu},
        ChoiceCase{
            "HardwareRenderer", {.render_node = true, .renderer = "Mesa Intel(R) UHD Graphics 620"}, Painting::gpu},
        ChoiceCase{"ForcedGpu", {.render_node = false, .forced = "gpu"}, Painting::gpu},
        ChoiceCase{
            "ForcedCpu", {.render_node = true, .renderer = "NVIDIA GeForce RTX 3060", .forced = "cpu"}, Painting::cpu}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quill
