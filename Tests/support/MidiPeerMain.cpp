// kettro-midi-peer: the far side of a MIDI connection for tests, a JACK client with exactly one
// input port "<name>:in" and one output port "<name>:out".
//
//   kettro-midi-peer --name NAME [--echo] [--quiet]
//
// Prints "READY" once both ports exist. Every MIDI event received on "in" is printed as
// "RX <hex bytes>" (unless --quiet) and, with --echo, sent back on "out" in the same cycle.
// Reads commands from stdin: "TX <hex bytes>" sends one event on "out"; "QUIT" or end of input
// ends the program. Uses the server named by JACK_DEFAULT_SERVER and never starts one.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct SPeer
{
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;
    jack_ringbuffer_t* rx = nullptr; // process -> main: uint32 length, bytes
    jack_ringbuffer_t* tx = nullptr; // main -> process: uint32 length, bytes
    bool echo = false;
    bool quiet = false;
    std::atomic<bool> done{false};
};

int Process(jack_nframes_t frames, void* arg)
{
    auto* p = static_cast<SPeer*>(arg);
    void* inBuf = jack_port_get_buffer(p->in, frames);
    void* outBuf = jack_port_get_buffer(p->out, frames);
    jack_midi_clear_buffer(outBuf);

    const uint32_t count = jack_midi_get_event_count(inBuf);
    for (uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t ev;
        if (jack_midi_event_get(&ev, inBuf, i) != 0)
            continue;
        if (p->echo)
            jack_midi_event_write(outBuf, ev.time, ev.buffer, ev.size);
        if (!p->quiet)
        {
            const uint32_t n = static_cast<uint32_t>(ev.size);
            if (jack_ringbuffer_write_space(p->rx) >= sizeof n + n)
            {
                jack_ringbuffer_write(p->rx, reinterpret_cast<const char*>(&n), sizeof n);
                jack_ringbuffer_write(p->rx, reinterpret_cast<const char*>(ev.buffer), n);
            }
        }
    }

    uint32_t n = 0;
    while (jack_ringbuffer_peek(p->tx, reinterpret_cast<char*>(&n), sizeof n) == sizeof n &&
           jack_ringbuffer_read_space(p->tx) >= sizeof n + n)
    {
        jack_ringbuffer_read_advance(p->tx, sizeof n);
        jack_midi_data_t* dst = jack_midi_event_reserve(outBuf, 0, n);
        if (dst != nullptr)
            jack_ringbuffer_read(p->tx, reinterpret_cast<char*>(dst), n);
        else
            jack_ringbuffer_read_advance(p->tx, n);
    }
    return 0;
}

void OnShutdown(void* arg)
{
    static_cast<SPeer*>(arg)->done = true;
}

std::vector<uint8_t> ParseHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok)
        bytes.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
    return bytes;
}

void PrintRx(SPeer& p)
{
    uint32_t n = 0;
    std::vector<char> bytes;
    while (jack_ringbuffer_peek(p.rx, reinterpret_cast<char*>(&n), sizeof n) == sizeof n &&
           jack_ringbuffer_read_space(p.rx) >= sizeof n + n)
    {
        jack_ringbuffer_read_advance(p.rx, sizeof n);
        bytes.resize(n);
        jack_ringbuffer_read(p.rx, bytes.data(), n);
        std::string line = "RX";
        char hex[4];
        for (char c : bytes)
        {
            std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(c));
            line += hex;
        }
        std::cout << line << std::endl;
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string name = "kettro-peer";
    SPeer peer;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--name" && i + 1 < argc)
            name = argv[++i];
        else if (a == "--echo")
            peer.echo = true;
        else if (a == "--quiet")
            peer.quiet = true;
    }

    // A test that stops reading our output must not keep us from quitting.
    std::signal(SIGPIPE, SIG_IGN);

    jack_status_t status{};
    peer.client = jack_client_open(
        name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
    if (peer.client == nullptr)
    {
        std::cerr << "kettro-midi-peer: no JACK server or name taken (status " << status << ")\n";
        return 1;
    }
    peer.in = jack_port_register(peer.client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    peer.out = jack_port_register(peer.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    peer.rx = jack_ringbuffer_create(1 << 20);
    peer.tx = jack_ringbuffer_create(1 << 20);
    if (peer.in == nullptr || peer.out == nullptr || peer.rx == nullptr || peer.tx == nullptr)
    {
        std::cerr << "kettro-midi-peer: cannot create ports\n";
        return 1;
    }
    jack_set_process_callback(peer.client, Process, &peer);
    jack_on_shutdown(peer.client, OnShutdown, &peer);
    if (jack_activate(peer.client) != 0)
    {
        std::cerr << "kettro-midi-peer: cannot activate\n";
        return 1;
    }
    std::cout << "READY" << std::endl;

    std::thread reader(
        [&peer]
        {
            std::string line;
            while (!peer.done && std::getline(std::cin, line))
            {
                if (line == "QUIT")
                    break;
                if (line.rfind("TX", 0) == 0)
                {
                    const std::vector<uint8_t> bytes = ParseHex(line.substr(2));
                    const uint32_t n = static_cast<uint32_t>(bytes.size());
                    while (jack_ringbuffer_write_space(peer.tx) < sizeof n + n && !peer.done)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    jack_ringbuffer_write(peer.tx, reinterpret_cast<const char*>(&n), sizeof n);
                    jack_ringbuffer_write(peer.tx, reinterpret_cast<const char*>(bytes.data()), n);
                }
            }
            peer.done = true;
        });

    while (!peer.done)
    {
        PrintRx(peer);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.join();
    jack_deactivate(peer.client);
    PrintRx(peer);
    jack_client_close(peer.client);
    jack_ringbuffer_free(peer.rx);
    jack_ringbuffer_free(peer.tx);
    return 0;
}
