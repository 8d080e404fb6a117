// The HTTP client against curl on the same local server: ReadBody of 512 MiB
// and the download job's block-by-block read, each timed against
// `curl -o /dev/null`; the job's time with its 10 ms pause per block is
// printed beside. Run: ninja bench_http && bench/bench_http [MiB].
#include "platform/HttpClient.h"
#include "tests/support/HttpStub.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 512;
    HttpStub stub;
    if (!stub.Running()) {
        std::fprintf(stderr, "the local server did not start\n");
        return 1;
    }
    HttpStub::Route route;
    route.key = "/big.bin";
    // Shifting by 20 turns MiB into bytes: 512 becomes 536870912.
    route.size = mib << 20;
    stub.Add(route);
    const std::string url = stub.Url("/big.bin");

    // The curl time is the base of both ratios and includes starting a shell and curl itself.
    auto start = std::chrono::steady_clock::now();
    const std::string command = "curl -s -o /dev/null '" + url + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "curl failed\n");
        return 1;
    }
    const double curlTime = Seconds(start);

    start = std::chrono::steady_clock::now();
    {
        // The inner block destroys the client and the body before the clock is read, so their
        // cleanup counts too. The size check keeps a short transfer from passing as a fast one.
        CHttpClient client;
        const auto body = client.ReadBody(url);
        if (!body || body->size() != (mib << 20)) {
            std::fprintf(stderr, "ReadBody failed\n");
            return 1;
        }
    }
    const double bodyTime = Seconds(start);

    start = std::chrono::steady_clock::now();
    std::uint64_t blocks = 0;
    {
        CHttpClient client;
        // ReadChunk takes no address, so this call must come first to give the client its URL. Its
        // time is part of the block read's figure.
        if (!client.GetContentLength(url)) {
            std::fprintf(stderr, "GetContentLength failed\n");
            return 1;
        }
        std::uint64_t capacity = 0, received = 0;
        std::string_view block;
        // ReadChunk returns true when reading is over, so that last call is not counted as a
        // block.
        while (!client.ReadChunk(&capacity, &received, &block))
            ++blocks;
        // The end of the loop alone does not prove a full download, so both a clean end and the
        // exact byte count are required.
        if (!client.EndedCleanly() || received != (mib << 20)) {
            std::fprintf(stderr, "the block read failed\n");
            return 1;
        }
    }
    const double chunkTime = Seconds(start);
    // The pauses are computed, not slept: 1000 blocks would add 10 s to the printed job time.
    const double pauses = static_cast<double>(blocks) * 0.010;

    std::printf("%llu MiB from 127.0.0.1\n", static_cast<unsigned long long>(mib));
    std::printf("curl -o /dev/null   %8.2f s\n", curlTime);
    std::printf("ReadBody            %8.2f s  ratio %.2f\n", bodyTime, bodyTime / curlTime);
    std::printf("ReadChunk (job)     %8.2f s  ratio %.2f; %llu blocks, with the job's pauses %.2f s\n", chunkTime,
                chunkTime / curlTime, static_cast<unsigned long long>(blocks), chunkTime + pauses);
    return 0;
}
