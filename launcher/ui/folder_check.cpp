// The check the Mods pages make before they ask the desktop to open a
// folder: only an existing directory gets a file URI.
#include <exception>
#include <filesystem>
#include <system_error>

#include "launcher/launcher_picker.h"
#include "launcher/ui/page_shared.h"

// Turns a folder path into a file URI when it names an existing directory, and otherwise gives
// back false with a message to show.
bool folder_open_url(const char* folder, std::string* url, std::string* error) {
    std::string url_out, error_out;
    bool ok = false;
    try {
        if (!folder || !*folder) {
            error_out = "No folder selected.";
        } else {
            namespace fs = std::filesystem;
            std::error_code ec;
            const fs::path absolute = fs::absolute(fs::path(folder), ec);
            if (ec) {
                error_out = ec.message();
            } else {
                const fs::file_status st = fs::status(absolute, ec);
                // A missing path can set ec as well, so it is let through to the plain "does not
                // exist" message; a path that is a regular file ends there too.
                if (ec && st.type() != fs::file_type::not_found) {
                    error_out = ec.message();
                } else if (fs::is_directory(st)) {
                    url_out = path_to_file_uri(absolute.string().c_str());
                    ok = true;
                } else {
                    error_out = "The selected folder does not exist.";
                }
            }
        }
    } catch (const std::exception& e) {
        url_out.clear();
        error_out = std::string("Invalid folder path: ") + e.what();
        ok = false;
    }
    // Both outputs are written on every path, so an old URL or error never survives a call.
    if (url) *url = url_out;
    if (error) *error = error_out;
    return ok;
}
