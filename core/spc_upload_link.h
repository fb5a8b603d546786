// The board's side of the host-side SPC upload (apu/spc_upload.h).
#pragma once

// Installs the ROM span the upload reads its stream through.
void runtime_install_spc_upload_link();
