# Test cartridges assembled at build time (filled in with the cart tooling).
