/*
 * Answers HTTPS requests from a single background thread, one connection after another: handshake,
 * read the path, look up the answer, send it, close. The test's thread sets answers and reads the
 * list of requested paths while the server runs, so both are guarded by one mutex. The
 * certificate, the port and the stop pipe are ready before the thread starts, and the destructor
 * joins the thread before it releases them.
 */
#pragma once
// A small HTTPS server for the updater tests: 127.0.0.1 on a free port, a
// self-signed certificate made on the spot (trusted only through the file
// `ca_file()` names), one request per connection, answers set per path.
// Every socket operation is bounded in time, so a stuck client cannot hang a test.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrune::testing_updater {

struct Answer {
    int status = 200;
    std::string body;
    bool announce_length = true;         // false: no Content-Length, the body ends when the connection does
    // The announced length is still that of the whole body, so the client can notice the loss: a
    // body of 10 bytes cut after 4 announces 10 and sends 4.
    std::optional<std::size_t> cut_after;  // send only this much of the body, then drop the connection
};

class LocalHttpsServer {
public:
    explicit LocalHttpsServer(const std::filesystem::path& dir) : ca_file_((dir / "test-ca.pem").string()) {
        // A client that hangs up mid-answer (a cancelled download) must not end the test program.
        std::signal(SIGPIPE, SIG_IGN);
        // Also creates the TLS context, which the server thread needs for its first connection.
        make_certificate();
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // Listens on the loopback address only. The port stays 0, so the system picks a free one,
        // and getsockname() reports which.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_fd_, 16) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(addr.sin_port);
        if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        // Started last, because the thread uses the context, the socket and the pipe right away.
        thread_ = std::thread([this] { serve(); });
    }

    // A byte in the pipe wakes the thread from its endless poll. The join comes before the
    // closing, so the thread never works on a closed descriptor or a freed context.
    ~LocalHttpsServer() {
        ::write(stop_pipe_[1], "x", 1);
        thread_.join();
        ::close(listen_fd_);
        ::close(stop_pipe_[0]);
        ::close(stop_pipe_[1]);
        SSL_CTX_free(ctx_);
    }

    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::string& ca_file() const { return ca_file_; }

    // Replaces an earlier answer for the same path and may be called while the server runs; the
    // next request for that path gets the new one.
    void answer(const std::string& path, Answer a) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(a);
    }
    // Returns a copy made under the lock, so the caller can read it while further requests come
    // in.
    std::vector<std::string> requested_paths() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }

private:
    static constexpr int kTimeoutMs = 5000;

    void make_certificate() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        // The field counts from zero: 2 means X.509 version 3, which the extensions below require.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from an hour ago, so a small clock difference does not matter, until a day from
        // now.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                                   -1, -1, 0);
        // Subject and issuer are the same, which makes the certificate self-signed.
        X509_set_issuer_name(cert, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
        // Clients compare an IP address with the alternative name entries, so the address has to
        // appear there. CA:TRUE and keyCertSign let the same certificate serve as the trusted root
        // in the client's file.
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                                  std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        if (!X509_sign(cert, key, EVP_sha256())) throw std::runtime_error("cannot sign the test certificate");

        FILE* f = std::fopen(ca_file_.c_str(), "w");
        if (!f) throw std::runtime_error("cannot write the test certificate");
        PEM_write_X509(f, cert);
        std::fclose(f);

        ctx_ = SSL_CTX_new(TLS_server_method());
        if (!ctx_ || SSL_CTX_use_certificate(ctx_, cert) != 1 || SSL_CTX_use_PrivateKey(ctx_, key) != 1)
            throw std::runtime_error("cannot set up the test TLS context");
        // The context holds its own references to the certificate and the key, so the local ones
        // can be released.
        X509_free(cert);
        EVP_PKEY_free(key);
    }

    void serve() {
        for (;;) {
            // Waits without a limit for either a client or the stop signal.
            pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            // Checked before accepting, so a client still waiting when the server stops is not
            // served.
            if (fds[1].revents) return;
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Limits each read and write on the connection to 5 seconds. Clients are served in
            // turn, so a silent one would otherwise block all that follow.
            timeval tv{kTimeoutMs / 1000, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            handle(fd);
            ::close(fd);
        }
    }

    // A failed handshake or an incomplete request gets no answer. A client that does not trust the
    // certificate therefore leaves no entry in requested_paths().
    void handle(int fd) {
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            if (auto path = read_request_path(ssl)) respond(ssl, *path);
        }
        // OpenSSL keeps its errors in a queue per thread, and the same thread serves the next
        // client, so leftovers could confuse its results.
        ERR_clear_error();
        SSL_free(ssl);
    }

    static std::optional<std::string> read_request_path(SSL* ssl) {
        std::string head;
        char buf[4096];
        // Reads up to the blank line that ends the headers, and gives up collecting after about 64
        // KiB. A request body is not interpreted.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            head.append(buf, static_cast<std::size_t>(n));
        }
        auto first = head.find(' ');
        auto second = head.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos) return std::nullopt;
        // The path lies between the first two spaces. In "GET /a HTTP/1.1" these are at 3 and 6,
        // so 2 characters from position 4 give "/a".
        return head.substr(first + 1, second - first - 1);
    }

    void respond(SSL* ssl, const std::string& path) {
        Answer a{.status = 404, .body = "not here"};
        {
            // Copies the answer under the lock and sends it afterwards, so a slow client does not
            // hold up a test that calls answer(). The path is recorded even when it has no answer
            // and gets the 404.
            std::lock_guard lock(mutex_);
            requested_.push_back(path);
            if (auto it = answers_.find(path); it != answers_.end()) a = it->second;
        }
        std::string head = "HTTP/1.1 " + std::to_string(a.status) + " Test\r\nConnection: close\r\n";
        if (a.announce_length) head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
        head += "\r\n";
        std::string out = head + a.body.substr(0, a.cut_after.value_or(a.body.size()));
        // Sends the rest after a partial write and gives up as soon as the client has gone or the
        // time limit is reached.
        for (std::size_t done = 0; done < out.size();) {
            int n = SSL_write(ssl, out.data() + done, static_cast<int>(out.size() - done));
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
        // A cut answer ends without the TLS close: the connection simply drops.
        if (!a.cut_after) SSL_shutdown(ssl);
    }

    std::string ca_file_;
    SSL_CTX* ctx_ = nullptr;
    int listen_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    unsigned short port_ = 0;
    std::thread thread_;
    // Mutable, so that the const requested_paths() can lock it too.
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requested_;
};

}  // namespace kestrune::testing_updater
