// CRC-32, SHA-256 and the state guard.
#include <gtest/gtest.h>
