#include "idp/testing.hpp"

#include "core/random.hpp"
#include "idp/idp.hpp"

#include <regex>
#include <stdexcept>

namespace devstack::idp::testing {

core::testing::Result Browser::request(core::Stack& stack, core::testing::Call call) {
  std::string header;
  for (const auto& [name, value] : cookies) header += (header.empty() ? "" : "; ") + name + "=" + value;
  if (!header.empty()) call.headers["Cookie"] = header;
  auto result = core::testing::run(stack, call);
  for (const auto& [name, value] : result.response.headers) {
    if (name != "Set-Cookie") continue;
    const auto eq = value.find('=');
    const auto end = value.find(';');
    const auto cookie = value.substr(0, eq);
    const auto content = value.substr(eq + 1, end - eq - 1);
    if (value.find("Max-Age=0") != std::string::npos || content.empty())
      cookies.erase(cookie);
    else
      cookies[cookie] = content;
  }
  return result;
}

std::map<std::string, std::string> answer_params(const std::string& location) {
  const auto start = location.find_first_of("#?");
  std::map<std::string, std::string> out;
  if (start == std::string::npos) return out;
  for (auto& [k, v] : core::parse_query(std::string_view(location).substr(start + 1))) out.emplace(k, v);
  return out;
}

Pkce make_pkce() {
  const auto verifier = core::random_token(96);
  return {verifier, core::base64url_encode(core::sha256(verifier))};
}

std::string authorize_target(const std::string& redirect_uri, const std::string& challenge, const std::string& state,
                             const std::string& nonce) {
  return "/realms/velmora/protocol/openid-connect/auth?client_id=velmora-web&redirect_uri=" +
         core::percent_encode(redirect_uri) + "&state=" + state +
         "&response_mode=fragment&response_type=code&scope=openid&nonce=" + nonce +
         "&code_challenge=" + challenge + "&code_challenge_method=S256";
}

core::testing::Result submit_login(core::Stack& stack, Browser& browser, const core::testing::Result& login_page,
                                   const std::string& username, const std::string& password) {
  std::smatch action, csrf;
  if (!std::regex_search(login_page.raw, action, std::regex("action=\"([^\"]+)\"")) ||
      !std::regex_search(login_page.raw, csrf, std::regex("name=\"csrf\" value=\"([^\"]+)\"")))
    throw std::runtime_error("no login form in the answer");
  auto target = action[1].str();
  for (std::size_t at; (at = target.find("&amp;")) != std::string::npos;) target.replace(at, 5, "&");
  core::testing::Call call{core::http::verb::post, target};
  call.raw = "csrf=" + core::percent_encode(csrf[1].str()) + "&username=" + core::percent_encode(username) +
             "&password=" + core::percent_encode(password);
  call.headers["Content-Type"] = "application/x-www-form-urlencoded";
  call.headers["Origin"] = stack.settings().base_url();
  return browser.request(stack, call);
}

core::json sign_in(core::Stack& stack, const std::string& username, const std::string& password) {
  Browser browser;
  const auto pkce = make_pkce();
  const auto redirect = stack.settings().allowed_origins.at(0) + "/";
  const auto page = browser.request(stack, {core::http::verb::get, authorize_target(redirect, pkce.challenge)});
  const auto answer = submit_login(stack, browser, page, username, password);
  std::string location;
  for (const auto& [name, value] : answer.response.headers)
    if (name == "Location") location = value;
  const auto params = answer_params(location);
  if (!params.count("code")) throw std::runtime_error("sign-in gave no code");
  core::testing::Call exchange{core::http::verb::post, "/realms/velmora/protocol/openid-connect/token"};
  exchange.raw = "code=" + params.at("code") + "&grant_type=authorization_code&client_id=velmora-web&redirect_uri=" +
                 core::percent_encode(redirect) + "&code_verifier=" + pkce.verifier;
  exchange.headers["Content-Type"] = "application/x-www-form-urlencoded";
  return core::testing::run(stack, exchange).body;
}

}  // namespace devstack::idp::testing
