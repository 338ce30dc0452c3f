#pragma once
// The one export of the library Installer, which the product's setup loads and calls once per step:
//
//   installer install|upgrade <image path> <target> <0|1 start> <prefix> [<parameters>]
//   installer uninstall|start|stop <target> <prefix> [<unit-test argument>]
//
// argv[0] is the caller's program name (not read). Returns 0 or a Win32 error code, and writes its
// progress and errors to the standard output. Exported under its plain name.
extern "C" __attribute__((visibility("default"))) int installer(int argc, wchar_t** argv);
