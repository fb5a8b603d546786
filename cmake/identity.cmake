# Supported-image identity: filled in with the test cartridges (demo cart by
# default, or ZEP_SUPPORTED_IMAGE).
