// The tests' one way to a store of their own: opened as the program opens
// its shop (domain::OpenShop) under the tests' key, failing the test with the reason when it cannot be.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "domain/open_shop.h"
#include "store/store.h"
#include "support/db_helpers.h"
#include "support/temp_dir.h"

namespace norvane::testing {

// The store at path (made when missing); null, with the test failed, when
// it cannot be opened.
inline std::shared_ptr<store::Store> openStore(const std::string& path) {
  auto opened = domain::OpenShop(path, kTestKey);
  if (!opened) {
    ADD_FAILURE() << "cannot open the store " << path << ": " << opened.error().text;
    return nullptr;
  }
  return *opened;
}

// A fresh store, "norvane.db" in a temporary folder of its own, removed
// with it.
class TempStore {
 public:
  TempStore() : path_(dir_.file("norvane.db")), store_(openStore(path_)) {}

  const std::shared_ptr<store::Store>& shared() const { return store_; }
  store::Store& operator*() const { return *store_; }
  store::Store* operator->() const { return store_.get(); }
  explicit operator bool() const { return store_ != nullptr; }

  const TempDir& dir() const { return dir_; }
  const std::string& path() const { return path_; }

  // Closes the database and opens the file again, as a restart would.
  void reopen() {
    store_.reset();
    store_ = openStore(path_);
  }

 private:
  TempDir dir_;
  std::string path_;
  std::shared_ptr<store::Store> store_;
};

}  // namespace norvane::testing
