#pragma once
// A key-state poller with its own "pressed since last asked" bits: a press seen
// through one watcher is handed to every other registered watcher, so independent
// polling loops never steal each other's presses.
#include <cstdint>

class QanYGetAsyncKeyState {
public:
    QanYGetAsyncKeyState();
    ~QanYGetAsyncKeyState();
    QanYGetAsyncKeyState(const QanYGetAsyncKeyState&) = delete;
    QanYGetAsyncKeyState& operator=(const QanYGetAsyncKeyState&) = delete;

    // Key 0..255 → bit 0x8000 down now, bit 0x0001 pressed since this watcher last
    // asked for it. Other keys answer 0.
    uint16_t GetKeyState(int key);

    // One byte per key, bit 0: pressed since last asked.
    uint8_t* m_Table = nullptr;
};
