/*
 * Builds each answer of the sign-in listener as one string, status line and headers first. The
 * page polls with its nonce until an answer carries a token, then sends the browser to the account
 * site with it. Addresses and the nonce are escaped for the place they land in, an attribute or a
 * script.
 */
#include "ui/browser/SignInPage.h"

namespace
{
juce::String htmlAttribute(const juce::String& text)
{
    // The ampersand goes first: replaced later, it would turn a finished &quot; into &amp;quot;.
    return text.replace("&", "&amp;")
        .replace("\"", "&quot;")
        .replace("'", "&#39;")
        .replace("<", "&lt;")
        .replace(">", "&gt;");
}

// A JavaScript string literal that cannot end the script element it stands in.
juce::String scriptString(const juce::String& text)
{
    return juce::JSON::toString(juce::var(text), true).replace("<", "\\u003c").replace(">", "\\u003e");
}
} // namespace

namespace SignInPage
{
juce::String page(const juce::String& nonce, const juce::String& styleSheetAddress,
                  const juce::String& accountSiteAddress)
{
    // The script appends its path straight to accountSite, so that address must end in a slash. It
    // asks again after 500 ms without a token, and after 1000 ms when the request or its JSON
    // fails.
    juce::String html;
    html << htmlHead << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Quorvel Sign-in</title>\n"
         << "<meta name=\"referrer\" content=\"no-referrer\">\n"
         << "<link rel=\"stylesheet\" href=\"" << htmlAttribute(styleSheetAddress) << "\">\n"
         << "<style>\n"
         << ".spinner { margin: 20px auto; width: 40px; height: 40px; border: 4px solid #445;"
         << " border-top: 4px solid #ff9; border-radius: 50%; animation: spin 0.8s linear infinite; }\n"
         << "@keyframes spin { to { transform: rotate(360deg); } }\n"
         << "</style>\n"
         << "<script>\n"
         << "var tokenPath = " << scriptString("/sso-token?n=" + nonce) << ";\n"
         << "var accountSite = " << scriptString(accountSiteAddress) << ";\n"
         << "function pollToken() {\n"
         << "  fetch(tokenPath).then(function (r) { return r.json(); }).then(function (data) {\n"
         << "    if (data.token) {\n"
         << "      window.location = accountSite + 'auth/plugin-login/?token=' + encodeURIComponent(data.token);\n"
         << "    } else {\n"
         << "      setTimeout(pollToken, 500);\n"
         << "    }\n"
         << "  }).catch(function () { setTimeout(pollToken, 1000); });\n"
         << "}\n"
         << "window.onload = pollToken;\n"
         << "</script>\n"
         << "</head>\n<body style=\"text-align: center;\">\n<br><br>\n<h2>Login Successful!</h2>\n"
         << "<p>Redirecting you to your Quorvel account...</p>\n<div class=\"spinner\"></div>\n</body>\n</html>\n";
    return html;
}

juce::String tokenAnswer(const juce::String& token)
{
    // The var takes over the released object. An empty token counts as false in the script, which
    // then polls on.
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("token", token);
    return jsonHead + juce::JSON::toString(juce::var(object.release()), true);
}

// Has no token field, so the page asks again.
juce::String pendingAnswer() { return juce::String(jsonHead) + "{\"pending\":true}"; }
} // namespace SignInPage
