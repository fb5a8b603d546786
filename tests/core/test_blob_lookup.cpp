// Blob lookup and address mapping.
#include <gtest/gtest.h>
