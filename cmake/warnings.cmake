# Warnings are errors-in-waiting: the tree is kept free of them.
function(zep_target_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wshadow=local -Wnon-virtual-dtor -Wcast-align
        -Wformat=2 -Wimplicit-fallthrough -Wno-missing-field-initializers)
endfunction()

# ThreadSanitizer cannot be combined with AddressSanitizer: a tree of its
# own, built for the tests that start threads (scripts/test.sh).
option(ZEP_TSAN "Build with ThreadSanitizer" OFF)
if(ZEP_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
if(ZEP_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
