// The window stack as the program uses it: an SDL3 window with an OpenGL 3.3
// core context and one Dear ImGui frame drawn into it through the SDL3 and
// OpenGL3 backends, read back to prove something was rendered.
#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "imgui.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl3.h"

namespace {

// Unset, empty or anything starting with '0' reads as no, so "01" is a no as well. On a yes, a
// failed video init fails the test instead of skipping it.
bool display_required() {
    const char* v = std::getenv("ZEP_REQUIRE_DISPLAY");
    return v && v[0] && v[0] != '0';
}

// Ties SDL_Quit to the scope, because FAIL, GTEST_SKIP and the ASSERT macros return early from the
// test body. After a failed init the destructor does nothing.
struct SdlVideo {
    bool ok = false;
    SdlVideo() { ok = SDL_Init(SDL_INIT_VIDEO); }
    ~SdlVideo() { if (ok) SDL_Quit(); }
};

using GetStringFn = const GLubyte* (*)(GLenum);
using GetIntegervFn = void (*)(GLenum, GLint*);
using ReadPixelsFn = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
using ClearColorFn = void (*)(GLfloat, GLfloat, GLfloat, GLfloat);
using ClearFn = void (*)(GLbitfield);
using ViewportFn = void (*)(GLint, GLint, GLsizei, GLsizei);

TEST(GlWindow, OpensCoreContextAndRendersOneImGuiFrame) {
    SdlVideo video;
    if (!video.ok) {
        if (display_required()) FAIL() << "SDL video init failed: " << SDL_GetError();
        GTEST_SKIP() << "no display: " << SDL_GetError();
    }
    // SDL reads these attributes while it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    const int w = 320, h = 240;
    SDL_Window* win = SDL_CreateWindow("zep test", w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(win, nullptr) << SDL_GetError();
    SDL_GLContext ctx = SDL_GL_CreateContext(win);
    ASSERT_NE(ctx, nullptr) << SDL_GetError();
    ASSERT_TRUE(SDL_GL_MakeCurrent(win, ctx)) << SDL_GetError();

    // Looked up only after the context is current, since on some platforms the returned addresses
    // belong to that context.
    auto get_integerv = reinterpret_cast<GetIntegervFn>(SDL_GL_GetProcAddress("glGetIntegerv"));
    auto get_string = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
    auto read_pixels = reinterpret_cast<ReadPixelsFn>(SDL_GL_GetProcAddress("glReadPixels"));
    auto clear_color = reinterpret_cast<ClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
    auto viewport = reinterpret_cast<ViewportFn>(SDL_GL_GetProcAddress("glViewport"));
    ASSERT_TRUE(get_integerv && get_string && read_pixels && clear_color && clear && viewport);

    GLint major = 0, minor = 0;
    get_integerv(GL_MAJOR_VERSION, &major);
    get_integerv(GL_MINOR_VERSION, &minor);
    // Folds the version into one number: 3.3 gives 33 and 4.1 gives 41, so a driver that hands out
    // a newer context passes too.
    EXPECT_GE(major * 10 + minor, 33) << "renderer: " << get_string(GL_RENDERER);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Without an ini name ImGui neither loads nor saves window positions, so an earlier run cannot
    // move the window and no file is left behind.
    ImGui::GetIO().IniFilename = nullptr;
    ASSERT_TRUE(ImGui_ImplSDL3_InitForOpenGL(win, ctx));
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));

    // The backends go first: ImGui::NewFrame needs the display size and time step that the SDL3
    // backend writes into the IO.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    ImGui::NewFrame();
    // A solid filled rectangle at a known place, so the read-back can find it.
    ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(10, 10), ImVec2(60, 60),
                                                  IM_COL32(255, 0, 0, 255));
    ImGui::Begin("Hello");
    ImGui::TextUnformatted("one frame");
    ImGui::End();
    ImGui::Render();

    viewport(0, 0, w, h);
    clear_color(0.0f, 0.0f, 0.0f, 1.0f);
    clear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

    // GL rows start at the bottom: ImGui's (30, 30) is GL row h - 1 - 30.
    std::vector<uint8_t> px(4);
    // Both reads come before the swap, after which the back buffer's content is undefined. The
    // point lies inside the 10 to 60 square, which the foreground list draws on top of the
    // windows.
    read_pixels(30, h - 1 - 30, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_GT(px[0], 200);
    EXPECT_LT(px[1], 50);
    EXPECT_LT(px[2], 50);
    std::vector<uint8_t> corner(4);
    // Column 318 and GL row 1, which is row 238 counted from the top.
    read_pixels(w - 2, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner.data());
    EXPECT_EQ(corner[0], 0);  // the clear colour outside every widget

    SDL_GL_SwapWindow(win);
    // Reverse order of the setup: the renderer backend deletes its GL objects while the context
    // still exists, and both backends go before the ImGui context that holds their state.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DestroyContext(ctx);
    SDL_DestroyWindow(win);
}

}  // namespace
