// The OpenGL entry points the presenter and the shader presets use, looked up
// through SDL once a context is current. Nothing links against a GL library:
// every call goes through `g_gl`.
#pragma once

#include <SDL3/SDL_opengl.h>  // GL types and constants only

#ifndef APIENTRY
#define APIENTRY
#endif

// (result, name without the "gl" prefix, parameter list)
#define ZEP_GL_FUNCTIONS(X)                                                                      \
    X(const GLubyte*, GetString, (GLenum))                                                       \
    X(void, GetIntegerv, (GLenum, GLint*))                                                       \
    X(GLenum, GetError, (void))                                                                  \
    X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                                          \
    X(void, ClearColor, (GLfloat, GLfloat, GLfloat, GLfloat))                                    \
    X(void, Clear, (GLbitfield))                                                                 \
    X(void, Enable, (GLenum))                                                                    \
    X(void, Disable, (GLenum))                                                                   \
    X(void, BlendFunc, (GLenum, GLenum))                                                         \
    X(void, Finish, (void))                                                                      \
    X(void, PixelStorei, (GLenum, GLint))                                                        \
    X(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                 \
    X(void, GenTextures, (GLsizei, GLuint*))                                                     \
    X(void, DeleteTextures, (GLsizei, const GLuint*))                                            \
    X(void, BindTexture, (GLenum, GLuint))                                                       \
    X(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
    X(void, TexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)) \
    X(void, TexParameteri, (GLenum, GLenum, GLint))                                              \
    X(void, ActiveTexture, (GLenum))                                                             \
    X(void, GenerateMipmap, (GLenum))                                                            \
    X(void, GenBuffers, (GLsizei, GLuint*))                                                      \
    X(void, DeleteBuffers, (GLsizei, const GLuint*))                                             \
    X(void, BindBuffer, (GLenum, GLuint))                                                        \
    X(void, BufferData, (GLenum, GLsizeiptr, const void*, GLenum))                               \
    X(void, GenVertexArrays, (GLsizei, GLuint*))                                                 \
    X(void, DeleteVertexArrays, (GLsizei, const GLuint*))                                        \
    X(void, BindVertexArray, (GLuint))                                                           \
    X(void, VertexAttribPointer, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))       \
    X(void, EnableVertexAttribArray, (GLuint))                                                   \
    X(void, DisableVertexAttribArray, (GLuint))                                                  \
    X(void, DrawArrays, (GLenum, GLint, GLsizei))                                                \
    X(GLuint, CreateShader, (GLenum))                                                            \
    X(void, ShaderSource, (GLuint, GLsizei, const GLchar* const*, const GLint*))                 \
    X(void, CompileShader, (GLuint))                                                             \
    X(void, GetShaderiv, (GLuint, GLenum, GLint*))                                               \
    X(void, GetShaderInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                              \
    X(void, DeleteShader, (GLuint))                                                              \
    X(GLuint, CreateProgram, (void))                                                             \
    X(void, AttachShader, (GLuint, GLuint))                                                      \
    X(void, LinkProgram, (GLuint))                                                               \
    X(void, GetProgramiv, (GLuint, GLenum, GLint*))                                              \
    X(void, GetProgramInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                             \
    X(void, DeleteProgram, (GLuint))                                                             \
    X(void, UseProgram, (GLuint))                                                                \
    X(GLint, GetUniformLocation, (GLuint, const GLchar*))                                        \
    X(GLint, GetAttribLocation, (GLuint, const GLchar*))                                         \
    X(void, Uniform1i, (GLint, GLint))                                                           \
    X(void, Uniform1f, (GLint, GLfloat))                                                         \
    X(void, Uniform2f, (GLint, GLfloat, GLfloat))                                                \
    X(void, Uniform4f, (GLint, GLfloat, GLfloat, GLfloat, GLfloat))                              \
    X(void, UniformMatrix4fv, (GLint, GLsizei, GLboolean, const GLfloat*))                       \
    X(void, GenFramebuffers, (GLsizei, GLuint*))                                                 \
    X(void, DeleteFramebuffers, (GLsizei, const GLuint*))                                        \
    X(void, BindFramebuffer, (GLenum, GLuint))                                                   \
    X(void, FramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint))

// Holds one function pointer for each row of ZEP_GL_FUNCTIONS, under the row's name without the
// "gl" prefix, so glClear is called as g_gl.Clear(mask). The members have no default initializers:
// GlApi{} sets them all to null, which the loader relies on both for its fresh local table and to
// clear g_gl after a failure. Calling through a null member is undefined behaviour, so callers
// need a successful gl_loader_load first.
struct GlApi {
// Turns a row into a pointer member: X(void, Clear, (GLbitfield)) becomes void(APIENTRY*
// Clear)(GLbitfield). The parameter list carries its own parentheses, so the commas inside it, as
// in Viewport's four types, do not split it into more macro arguments. APIENTRY is the calling
// convention of the GL entry points. It matters on 32-bit Windows, where a pointer declared
// without it would disagree with the function about who cleans up the stack.
#define ZEP_GL_MEMBER(ret, name, params) ret(APIENTRY* name) params;
    // The loader expands this same list to do its lookups, so adding a row both declares the
    // member and makes gl_loader_load resolve it. A member written by hand beside this expansion
    // would get no lookup and stay null even after a successful load. Each row is also a hard
    // requirement: one name that resolves to null makes the whole load fail, so an optional entry
    // point does not belong in the list. The signature must match GL's own, because the loader
    // casts the address to the member's type unchecked.
    ZEP_GL_FUNCTIONS(ZEP_GL_MEMBER)
#undef ZEP_GL_MEMBER
};

// The one table, defined in gl_loader.cpp. It has static storage, so its pointers are null until
// the first successful load, and a load replaces the whole table at once. The addresses come from
// the context that was current during that load. On Windows they can differ between contexts, so
// after creating a new context, make it current and load again before drawing. The table has no
// lock, so a load must not overlap with GL calls made through it on another thread.
extern GlApi g_gl;

// Looks every entry point up in the current context. False (with the SDL
// error set to the first missing name) when one is absent; `g_gl` is then
// left cleared so nothing half-loaded is called.
bool gl_loader_load();

// Whether every entry point has been loaded.
bool gl_loader_ready();

// Reads "major.minor..." from a GL_VERSION text (a leading "OpenGL ES " or
// other non-digit prefix is skipped). False when there is no such number.
bool gl_version_parse(const char* text, int* major, int* minor);

// True when the text names at least major.minor.
bool gl_version_at_least(const char* text, int major, int minor);
