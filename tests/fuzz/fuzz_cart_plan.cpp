// The cartridge loader's header scoring and board decision over arbitrary
// images: every candidate header is read within the image, and an accepted
// plan describes a range inside it.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/cart_plan.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    // Small inputs are padded past the loader's 32 KiB floor so that the
    // header candidates, not the size refusal, see the bytes.
    std::vector<uint8_t> image(data, data + size);
    if (image.size() < 0x8000) image.resize(0x8000 + (size & 0x3FF), 0);
    // The plan is decided before anything is built, so its lines are the
    // only effect; keep them off the terminal.
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    CartPlan plan{};
    if (cart_plan_image(image.data(), int32_t(image.size()), &plan)) {
        const uint8_t* end = image.data() + image.size();
        if (plan.data < image.data() || plan.data + plan.length > end) std::abort();
    }
    return 0;
}
