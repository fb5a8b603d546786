// A feature record and a search text from the bytes, read back through the
// Mods pages' sealing reader: every text ends inside its field, the link
// count is 0..8, an empty query matches, and the search, the list order,
// the console family and the web-address test take any bytes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "launcher/ui/mod_pages_internal.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/setup_wizard.h"

namespace {

const uint8_t* g_bytes = nullptr;
size_t g_size = 0;

int copy_feature(void*, int, VarnLauncherCModFeature* out) {
    std::memcpy(out, g_bytes, g_size < sizeof *out ? g_size : sizeof *out);
    return 1;
}

template <size_t N>
void must_end(const char (&a)[N]) {
    if (strnlen(a, N) == N) abort();
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    g_bytes = data;
    g_size = size;
    LauncherModProvider p{};
    p.get_feature = copy_feature;
    p.hide_dev_features = size & 1;
    ModFeatureEntry a{}, b{};
    if (!mod_read_feature(&p, 0, &a.feature)) abort();
    const VarnLauncherCModFeature& f = a.feature;
    must_end(f.feature_id), must_end(f.package_id), must_end(f.package_version), must_end(f.package_name);
    must_end(f.feature_name), must_end(f.package_author), must_end(f.description), must_end(f.group);
    must_end(f.status);
    const ModRecordView v = mod_feature_view(f);
    if (v.link_count < 0 || v.link_count > MOD_LINK_LIMIT) abort();
    for (int i = 0; i < MOD_LINK_LIMIT; ++i) must_end(v.links[i].name), must_end(v.links[i].url);
    if (strnlen(v.source_label, 128) == 128 || strnlen(v.source_url, 256) == 256) abort();

    const std::string query = size > sizeof f ? std::string(reinterpret_cast<const char*>(data) + sizeof f,
                                                            std::min<size_t>(size - sizeof f, 95))
                                              : std::string();
    if (!mod_feature_matches("", &f)) abort();
    mod_feature_matches(query.c_str(), &f);
    b = a;
    if (mod_feature_order_less(a, b) || mod_feature_order_less(b, a)) abort();
    (void)launcher_mod_feature_listed(&p, &f);
    (void)launcher_mod_feature_suppressed(&p, &f);
    (void)setup_family(query.c_str());
    (void)mod_url_is_web(query.c_str());
    return 0;
}
